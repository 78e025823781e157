#pragma once

#include "server/historyrecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class HistoryStore;
class QIODevice;

// The history's commands as text: CSV (RFC 4180, UTF-8 with a byte-order mark, so that
// spreadsheet programs read the Chinese right) and the plain tab-separated lines of the command
// line, both with the viewer's columns.
class HistoryCsv
{
public:
    static constexpr int PAGE = 2000; // rows read at a time

    // The viewer's columns of one command.
    static QStringList fields(const HistoryCommand& command);
    // One CSV record with its CRLF: fields quoted where RFC 4180 asks, quotes doubled.
    static QByteArray record(const QStringList& fields);
    static QByteArray bom() { return QByteArrayLiteral("\xEF\xBB\xBF"); }
    // Every command the filter matches (its paging ignored), newest first, with a header; the
    // number written, or -1 with the cause in *error.
    static qint64 write(HistoryStore& store, HistoryFilter filter, bool csv, QIODevice& out,
                        QString* error);
    // The events of the filter's time range (and terminal), newest first, with a header; the
    // number written, or -1 with the cause in *error.
    static qint64 writeEvents(HistoryStore& store, const HistoryFilter& filter, bool csv,
                              QIODevice& out, QString* error);
};
