#include "terminal/unitline.h"

#include "linkconstants.h"

#include <utility>

namespace {
// A command frame's serial frame follows FA 01 and the unit byte.
constexpr qsizetype PAYLOAD_AT = 3;
} // namespace

UnitLine::UnitLine(int unit, Writer writer, WatchTimer* timer, QObject* parent)
    : QObject(parent), m_writer(std::move(writer)), m_watch(unit, timer)
{
    connect(&m_watch, &DeliveryWatch::concluded, this, &UnitLine::watchConcluded);
    m_clock.start();
}

UnitLine::Took UnitLine::submit(quint16 sequence, const QByteArray& command)
{
    if (watching() || !m_queue.isEmpty() || m_writing) {
        if (m_queue.size() >= QUEUE_LIMIT)
            return Took::QueueFull;
        m_queue.append(Waiting{sequence, command, m_clock.elapsed()});
        return Took::Waits;
    }
    return write(sequence, command) ? Took::Written : Took::PortClosed;
}

bool UnitLine::write(quint16 sequence, const QByteArray& command)
{
    m_writing = true;
    const bool written = m_writer(QByteArrayView(command).sliced(PAYLOAD_AT));
    m_writing = false;
    if (written) {
        m_onLine = Waiting{sequence, command, 0};
        m_watch.start(sequence);
    }
    return written;
}

void UnitLine::feed(QByteArrayView bytes)
{
    if (m_writing || !watching())
        return;
    // The rest of these bytes came before the next command is written: they are no answer
    // of it, so the line moves on only once the watch has taken what it takes.
    m_inWatch = true;
    m_watch.feed(bytes);
    m_inWatch = false;
    if (std::exchange(m_advanceLater, false))
        advance();
}

void UnitLine::finish()
{
    m_inWatch = true;
    m_watch.finish();
    m_inWatch = false;
    m_advanceLater = false;
    advance();
}

void UnitLine::cancel()
{
    const bool onLine = watching();
    const QByteArray answer = m_watch.answerSoFar();
    m_watch.cancel();
    const Waiting current = std::exchange(m_onLine, Waiting{});
    const QList<Waiting> waiting = std::exchange(m_queue, QList<Waiting>());
    m_advanceLater = false;
    if (onLine)
        emit dropped(unit(), current.sequence, current.command, true, answer);
    for (const Waiting& w : waiting)
        emit dropped(unit(), w.sequence, w.command, false, QByteArray());
}

void UnitLine::watchConcluded(int unit, DeliveryOutcome outcome, quint16 sequence,
                              const QByteArray& answer)
{
    // Taken first: a receiver that cancels the line does not meet this command again.
    const QByteArray command = std::exchange(m_onLine, Waiting{}).command;
    emit concluded(unit, outcome, sequence, command, answer);
    if (m_inWatch)
        m_advanceLater = true;
    else
        advance();
}

void UnitLine::advance()
{
    bool together = false;
    while (!watching() && !m_queue.isEmpty()) {
        const Waiting next = m_queue.takeFirst();
        Took ended = Took::WaitedTooLong;
        if (m_clock.elapsed() - next.since <= m_queueWait) {
            if (write(next.sequence, next.command)) {
                emit laterWritten(unit(), next.sequence, next.command);
                continue;
            }
            ended = Took::PortClosed;
        }
        // Those behind it may end in the same turn: their reports go out together.
        if (!together && !m_queue.isEmpty()) {
            together = true;
            emit concludingTogether(true);
        }
        emit laterNotWritten(unit(), next.sequence, next.command, ended);
    }
    if (together)
        emit concludingTogether(false);
}
