#pragma once

#include "server/historyrecords.h"

#include <QString>

// Where the server's history goes: the seam between what happens (HistoryRecorder) and the
// database that keeps it (HistoryStore). Calls only queue; nothing here waits for a disk.
class HistorySink
{
public:
    virtual ~HistorySink() = default;
    // The command as sent; its key for settleCommand.
    virtual QString addCommand(const HistoryCommand& command) = 0;
    virtual void settleCommand(const QString& key, const QDateTime& settled, const QString& outcome,
                               const QString& detail) = 0;
    virtual void addEvent(const HistoryEvent& event) = 0;
};
