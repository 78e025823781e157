/*
 * Lays out the collected rows as text in two passes: the first finds each column's width, the
 * second pads and writes the header, a dashed rule and the rows. The header fixes the number of
 * columns, so surplus cells in a row are dropped and absent ones print as blanks.
 */
#include "resulttable.h"

#include <algorithm>

void ResultTable::print(QTextStream& out) const
{
    std::vector<qsizetype> widths(size_t(m_header.size()), 0);
    auto measure = [&widths](const QStringList& cells) {
        for (qsizetype c = 0; c < cells.size() && c < qsizetype(widths.size()); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], cells[c].size());
    };
    measure(m_header);
    for (const QStringList& row : m_rows)
        measure(row);
    auto line = [&](const QStringList& cells) {
        QString text;
        // Two spaces separate columns: with a width of 4, the next column starts at offset 6.
        for (qsizetype c = 0; c < qsizetype(widths.size()); ++c)
            text += cells.value(c).leftJustified(widths[size_t(c)] + 2);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << '\n';
    };
    line(m_header);
    QStringList rule;
    for (const qsizetype w : widths)
        rule.append(QString(w, QLatin1Char('-')));
    line(rule);
    for (const QStringList& row : m_rows)
        line(row);
}
