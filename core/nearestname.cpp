#include "nearestname.h"

#include <algorithm>
#include <vector>

namespace {
// Insertions, deletions, substitutions and swaps of neighbours: "Prot" is one edit from "Port".
int EditDistance(const QString& a, const QString& b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                                 d[size_t(i - 1)][size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[size_t(i - 2)][size_t(j - 2)] + 1);
            d[size_t(i)][size_t(j)] = best;
        }
    }
    return d[size_t(n)][size_t(m)];
}
} // namespace

QString NearestName(const QString& name, const QStringList& known)
{
    const QString folded = name.trimmed().toCaseFolded();
    QString nearest;
    int best = 0;
    for (const QString& candidate : known) {
        const int distance = EditDistance(folded, candidate.toCaseFolded());
        if (nearest.isEmpty() || distance < best) {
            nearest = candidate;
            best = distance;
        }
    }
    const qsizetype longer = std::max(folded.size(), nearest.size());
    return !nearest.isEmpty() && best * 3 <= longer ? nearest : QString();
}
