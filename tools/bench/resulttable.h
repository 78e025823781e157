#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

// A plain-text table with columns padded to their widest cell, for the terminal.
class ResultTable
{
public:
    explicit ResultTable(const QStringList& header) : m_header(header) {}
    void addRow(const QStringList& cells) { m_rows.push_back(cells); }
    void print(QTextStream& out) const;

private:
    QStringList m_header;
    std::vector<QStringList> m_rows;
};
