#pragma once

#include "deliveryreport.h"
#include "terminal/deliverywatch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <functional>

// One alarm unit's serial line: one command on it at a time, watched until its answer or its
// wait is over, and the commands behind it waiting in order. A unit's answer does not say which
// command it answers, and a half-duplex line garbles a frame written during an answer, so the
// next command goes out only once the line is free.
class UnitLine : public QObject
{
    Q_OBJECT
public:
    static constexpr int QUEUE_LIMIT = 32; // commands waiting behind the one on the line
    // Milliseconds a command may wait for the line. Its report then still reaches the server
    // well within DeliveryTracker::CONFIRM_WAIT, and an alarm is never switched seconds late.
    static constexpr int QUEUE_WAIT = 1000;

    // What became of a command handed to the line, or of one that waited.
    enum class Took
    {
        Written,       // on the line now
        Waits,         // behind the one on the line
        PortClosed,    // the port did not take it
        QueueFull,     // QUEUE_LIMIT commands were waiting already
        WaitedTooLong, // the line stayed busy for QUEUE_WAIT
    };
    Q_ENUM(Took)

    // Writes a command's serial frame to the unit's port; true when the port took it.
    using Writer = std::function<bool(QByteArrayView serialFrame)>;

    // timer: the answer waits' timer shared with the other units' lines; none: one of its own.
    UnitLine(int unit, Writer writer, WatchTimer* timer = nullptr, QObject* parent = nullptr);

    // A command frame (FA 01 unit, then the serial frame), numbered sequence on the connection:
    // written now when the line is free, else it waits its turn.
    Took submit(quint16 sequence, const QByteArray& command);
    // Bytes read from the unit's port: the answer so far of the command on the line. What comes
    // while no command is on the line, or after its answer was judged, belongs to none.
    void feed(QByteArrayView bytes);
    // The port went away: the command on the line ends with what has come, and those waiting
    // meet the closed port.
    void finish();
    // The connection that sent the commands is gone: all end without a verdict, each told
    // by dropped().
    void cancel();

    // A command is on the line.
    bool watching() const { return m_watch.watching(); }
    // Commands not yet ended: the one on the line and those waiting.
    int waitingCount() const { return int(m_queue.size()) + (watching() ? 1 : 0); }
    int unit() const { return m_watch.unit(); }

    // For tests: shorter waits.
    void setWait(int milliseconds) { m_watch.setWait(milliseconds); }
    void setQueueWait(int milliseconds) { m_queueWait = milliseconds; }

signals:
    // The verdict on a command that was on the line, with the bytes that decided it.
    void concluded(int unit, DeliveryOutcome outcome, quint16 sequence, const QByteArray& command,
                   const QByteArray& answer);
    // A command that waited went out now, or ends without being written (PortClosed or
    // WaitedTooLong).
    void laterWritten(int unit, quint16 sequence, const QByteArray& command);
    void laterNotWritten(int unit, quint16 sequence, const QByteArray& command, UnitLine::Took why);
    // Several commands end together: true before the first, false after the last.
    void concludingTogether(bool starting);
    // A command ends by cancel(): the one on the line (written, with its answer so far) or
    // one that waited.
    void dropped(int unit, quint16 sequence, const QByteArray& command, bool written,
                 const QByteArray& answer);

private:
    struct Waiting
    {
        quint16 sequence = 0;
        QByteArray command;
        qint64 since = 0; // on m_clock
    };
    bool write(quint16 sequence, const QByteArray& command);
    void watchConcluded(int unit, DeliveryOutcome outcome, quint16 sequence,
                        const QByteArray& answer);
    // Puts the next waiting command on the free line; those that cannot go out end.
    void advance();

    Writer m_writer;
    DeliveryWatch m_watch;
    QList<Waiting> m_queue; // oldest first
    Waiting m_onLine;       // the command being watched, while one is
    QElapsedTimer m_clock;
    int m_queueWait = QUEUE_WAIT;
    bool m_writing = false; // bytes read just before a write belong to no command
    bool m_inWatch = false; // a call into the watch runs: the line moves on after it
    bool m_advanceLater = false;
};
