#include "server/deliverytracker.h"

#include "lastinglog.h"
#include "server/servertexts.h"

namespace {
DeliveryTracker::State StateOf(DeliveryOutcome outcome)
{
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        return DeliveryTracker::State::Confirmed;
    case DeliveryOutcome::NoAnswer:
        return DeliveryTracker::State::NoAnswer;
    case DeliveryOutcome::WrongAnswer:
        return DeliveryTracker::State::WrongAnswer;
    case DeliveryOutcome::NotWritten:
        break;
    }
    return DeliveryTracker::State::NotWritten;
}
} // namespace

DeliveryTracker::DeliveryTracker(QObject* parent) : QObject(parent) {}

quint64 DeliveryTracker::commandSent(quint64 connection, int unit, int button,
                                     const QString& origin)
{
    Connection& link = m_connections[connection];
    Entry& entry = link.units[unit];
    const QDateTime now = LastingLog::localNow();
    const Record record{++m_lastCommand, connection, unit,           button,
                        origin,          now,        State::Waiting, now};
    entry.status = record;
    entry.unreported.append(Command{record, link.nextSequence++});
    // A terminal that never reports must not make the list grow without end; the oldest
    // entries have long been settled by their wait.
    while (entry.unreported.size() > UNREPORTED_KEPT &&
           entry.unreported.first().record.state != State::Waiting)
        entry.unreported.removeFirst();
    const quint64 id = record.id;
    QTimer::singleShot(m_confirmWait, this,
                       [this, connection, unit, id] { confirmWaitOver(connection, unit, id); });
    emit statusChanged(connection, unit);
    return id;
}

void DeliveryTracker::settle(Entry& entry, Record record, State state)
{
    record.state = state;
    record.when = LastingLog::localNow();
    record.latest = record.id == entry.status.id;
    if (record.latest)
        entry.status = record;
    if (state == State::Confirmed)
        entry.confirmed = record;
    emit commandSettled(record);
    if (record.latest)
        emit statusChanged(record.connection, record.unit);
}

void DeliveryTracker::confirmWaitOver(quint64 connection, int unit, quint64 command)
{
    const auto link = m_connections.find(connection);
    if (link == m_connections.end())
        return;
    const auto entry = link->units.find(unit);
    if (entry == link->units.end())
        return;
    for (Command& c : entry->unreported) {
        if (c.record.id != command)
            continue;
        if (c.record.state != State::Waiting)
            return;
        // Kept in the list: a late report of an older terminal still takes its place in line.
        c.record.state = State::Unconfirmed;
        settle(*entry, c.record, State::Unconfirmed);
        return;
    }
}

bool DeliveryTracker::reportReceived(quint64 connection, int unit, DeliveryOutcome outcome,
                                     std::optional<quint16> sequence)
{
    const auto link = m_connections.find(connection);
    if (link == m_connections.end())
        return false;
    qsizetype at = -1;
    Entry* entry = nullptr;
    if (sequence) {
        // The number names one command of the connection; it must be one to this unit.
        for (auto it = link->units.begin(); it != link->units.end() && at < 0; ++it) {
            for (qsizetype k = 0; k < it->unreported.size(); ++k) {
                if (it->unreported[k].sequence == *sequence) {
                    if (it.key() != unit)
                        return false;
                    entry = &*it;
                    at = k;
                    break;
                }
            }
        }
    } else {
        // An older terminal: reports come in the order of the commands to each unit.
        const auto found = link->units.find(unit);
        if (found != link->units.end() && !found->unreported.isEmpty()) {
            entry = &*found;
            at = 0;
        }
    }
    if (!entry || at < 0)
        return false;
    const Command command = entry->unreported.takeAt(at);
    if (command.record.state != State::Waiting)
        return false; // too late: it has been settled as unconfirmed
    settle(*entry, command.record, StateOf(outcome));
    return true;
}

void DeliveryTracker::forget(quint64 connection)
{
    const auto link = m_connections.find(connection);
    if (link == m_connections.end())
        return;
    // Taken out first: nothing a receiver of the signal does can reach the forgotten entries.
    const Connection gone = *link;
    m_connections.erase(link);
    const QDateTime now = LastingLog::localNow();
    for (auto it = gone.units.cbegin(); it != gone.units.cend(); ++it) {
        for (const Command& command : it->unreported) {
            if (command.record.state != State::Waiting)
                continue;
            Record record = command.record;
            record.state = State::Unconfirmed;
            record.when = now;
            record.latest = record.id == it->status.id;
            emit commandSettled(record);
        }
    }
}

std::optional<DeliveryTracker::Record> DeliveryTracker::status(quint64 connection, int unit) const
{
    const auto link = m_connections.constFind(connection);
    if (link == m_connections.constEnd())
        return std::nullopt;
    const auto found = link->units.constFind(unit);
    if (found == link->units.constEnd())
        return std::nullopt;
    return found->status;
}

std::optional<DeliveryTracker::Record> DeliveryTracker::lastConfirmed(quint64 connection,
                                                                      int unit) const
{
    const auto link = m_connections.constFind(connection);
    if (link == m_connections.constEnd())
        return std::nullopt;
    const auto found = link->units.constFind(unit);
    if (found == link->units.constEnd())
        return std::nullopt;
    return found->confirmed;
}

QString DeliveryTracker::panelLine(int unit, const Record& status)
{
    using namespace ServerTexts;
    const QString head = DELIVERY_UNIT + QString::number(unit) + DELIVERY_COLON;
    switch (status.state) {
    case State::Waiting:
        return head + DELIVERY_WAITING;
    case State::Confirmed:
        return head + DELIVERY_CONFIRMED + DELIVERY_TIME_OPEN +
               status.when.toString(QStringLiteral("HH:mm:ss")) + DELIVERY_TIME_CLOSE;
    case State::NoAnswer:
        return head + DELIVERY_NO_ANSWER;
    case State::WrongAnswer:
        return head + DELIVERY_WRONG_ANSWER;
    case State::NotWritten:
        return head + DELIVERY_NOT_WRITTEN;
    case State::Unconfirmed:
        return head + DELIVERY_UNCONFIRMED;
    }
    return head;
}

QString DeliveryTracker::LogLine(const QString& frameText, int unit, DeliveryOutcome outcome)
{
    using namespace ServerTexts;
    QString tail;
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        tail = LOG_DELIVERY_CONFIRMED;
        break;
    case DeliveryOutcome::NoAnswer:
        tail = LOG_DELIVERY_NO_ANSWER;
        break;
    case DeliveryOutcome::WrongAnswer:
        tail = LOG_DELIVERY_WRONG_ANSWER;
        break;
    case DeliveryOutcome::NotWritten:
        tail = LOG_DELIVERY_NOT_WRITTEN;
        break;
    }
    return LOG_DELIVERY_BEFORE + frameText + LOG_DELIVERY_UNIT + QString::number(unit) + tail;
}
