#pragma once

#include <QString>
#include <QStringList>

// Cuts the hex text arriving on the server connection into whole command frames, so that
// TCP joining or splitting frames never sends a unit a corrupted or partial command.
class CommandFramer
{
public:
    // A new connection starts with nothing kept.
    void reset() { m_buffer.clear(); }
    // Adds one arrival's hex text and returns the whole commands it completes, in order.
    QStringList feed(const QString& arrival);
    // The beginning of a command kept for the next arrival.
    QString pending() const { return m_buffer; }

private:
    // Drops what cannot belong to a frame: everything before the first "FA01" at a byte
    // boundary, or, without one, all but an end that may still become one.
    void resynchronise();

    QString m_buffer;
};
