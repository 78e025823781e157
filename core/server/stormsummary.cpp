#include "server/stormsummary.h"

#include "logcategories.h"
#include "server/servertexts.h"

#include <QStringList>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int SOURCES_NAMED = 5; // the busiest addresses a line names; the rest are counted

// "a (3), b (1)", busiest first, at most limit of them and the number of the rest.
QString Ranked(const QHash<QString, int>& counts, int limit)
{
    QList<std::pair<QString, int>> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.append({it.key(), it.value()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (qsizetype i = 0; i < ranked.size() && i < limit; ++i)
        parts << ServerTexts::StormCountDetail(ranked.at(i).first, ranked.at(i).second);
    if (ranked.size() > limit)
        parts << ServerTexts::StormMoreSourcesDetail(int(ranked.size() - limit));
    return ServerTexts::StormListDetail(parts);
}
} // namespace

StormSummary::StormSummary(QObject* parent) : QObject(parent), m_window(new QTimer(this))
{
    m_window->setSingleShot(true);
    m_window->setTimerType(Qt::PreciseTimer); // never early: at most one line a window
    m_window->setInterval(WINDOW_MS);
    connect(m_window, &QTimer::timeout, this, [this] {
        if (m_count > 0) {
            tell();
            m_window->start();
        }
    });
}

void StormSummary::setWindow(int milliseconds)
{
    m_window->setInterval(milliseconds);
}

void StormSummary::note(const QString& address, const QString& cause)
{
    ++m_count;
    ++m_sources[address];
    ++m_causes[cause];
    if (!m_window->isActive()) {
        tell();
        m_window->start();
    }
}

void StormSummary::tell()
{
    const QString line = ServerTexts::StormDetail(m_count, m_window->interval() / 1000,
                                                  Ranked(m_sources, SOURCES_NAMED),
                                                  Ranked(m_causes, int(m_causes.size())));
    m_count = 0;
    m_sources.clear();
    m_causes.clear();
    qCWarning(lcServerLink).noquote() << line;
    emit summarised(line);
}
