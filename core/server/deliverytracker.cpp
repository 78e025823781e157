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
    // A value outside the enumerators also ends here, as not written.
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
    for (qsizetype k = 0; k < entry->unreported.size(); ++k) {
        Command& c = entry->unreported[k];
        if (c.record.id != command)
            continue;
        if (c.record.state != State::Waiting)
            return;
        c.record.state = State::Unconfirmed;
        const Record ended = c.record;
        // Kept in the list only for an older terminal: its late report still takes its place in
        // line. A numbered report finds its command by number among those still waiting.
        if (link->numbered)
            entry->unreported.removeAt(k);
        settle(*entry, ended, State::Unconfirmed);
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
    const auto found = link->units.find(unit);
    if (found != link->units.end())
        entry = &*found;
    if (sequence) {
        if (!link->numbered) {
            link->numbered = true;
            // What an older terminal's reports would have needed is of no use now.
            for (Entry& e : link->units)
                e.unreported.removeIf(
                    [](const Command& c) { return c.record.state != State::Waiting; });
        }
        // Only a command to this unit that still waits: a settled one has left the list, so
        // a number used again after a wrap finds the new command.
        for (qsizetype k = 0; entry && k < entry->unreported.size(); ++k) {
            if (entry->unreported[k].sequence == *sequence) {
                at = k;
                break;
            }
        }
    } else if (entry && !entry->unreported.isEmpty()) {
        // An older terminal: reports come in the order of the commands to each unit.
        at = 0;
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

QString DeliveryTracker::stateText(const Record& status)
{
    using namespace ServerTexts;
    switch (status.state) {
    case State::Waiting:
        return DELIVERY_WAITING;
    case State::Confirmed:
        return ConfirmedAtText(status.when.toString(QStringLiteral("HH:mm:ss")));
    case State::NoAnswer:
        return DELIVERY_NO_ANSWER;
    case State::WrongAnswer:
        return DELIVERY_WRONG_ANSWER;
    case State::NotWritten:
        return DELIVERY_NOT_WRITTEN;
    case State::Unconfirmed:
        return DELIVERY_UNCONFIRMED;
    }
    return {};
}

QString DeliveryTracker::panelLine(int unit, const Record& status)
{
    return ServerTexts::DeliveryPanelLine(unit, stateText(status));
}

QString DeliveryTracker::LogLine(const QString& frameText, int unit, DeliveryOutcome outcome)
{
    return ServerTexts::ReportLine(frameText, unit, outcome);
}
