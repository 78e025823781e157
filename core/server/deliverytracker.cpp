#include "deliverytracker.h"

#include "servertexts.h"

DeliveryTracker::DeliveryTracker(QObject* parent) : QObject(parent) {}

void DeliveryTracker::commandSent(quint64 connection, int unit)
{
    Entry& entry = m_entries[keyOf(connection, unit)];
    entry.status = Status{State::Waiting, QDateTime::currentDateTime()};
    ++entry.outstanding;
    entry.generation = ++m_generation;
    const quint64 generation = entry.generation;
    QTimer::singleShot(m_confirmWait, this, [this, connection, unit, generation] {
        confirmWaitOver(connection, unit, generation);
    });
    emit statusChanged(connection, unit);
}

void DeliveryTracker::confirmWaitOver(quint64 connection, int unit, quint64 generation)
{
    const auto found = m_entries.find(keyOf(connection, unit));
    if (found == m_entries.end() || found->generation != generation ||
        found->status.state != State::Waiting)
        return;
    found->status.state = State::Unconfirmed;
    emit statusChanged(connection, unit);
}

bool DeliveryTracker::reportReceived(quint64 connection, int unit, DeliveryOutcome outcome)
{
    const auto found = m_entries.find(keyOf(connection, unit));
    if (found == m_entries.end() || found->outstanding == 0)
        return false;
    // Reports come in the order of the commands: all but the last belong to older ones.
    if (--found->outstanding > 0)
        return false;
    State state = State::Confirmed;
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        break;
    case DeliveryOutcome::NoAnswer:
        state = State::NoAnswer;
        break;
    case DeliveryOutcome::WrongAnswer:
        state = State::WrongAnswer;
        break;
    case DeliveryOutcome::NotWritten:
        state = State::NotWritten;
        break;
    }
    found->status = Status{state, QDateTime::currentDateTime()};
    emit statusChanged(connection, unit);
    return true;
}

void DeliveryTracker::forget(quint64 connection)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key() / 16 == connection)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

std::optional<DeliveryTracker::Status> DeliveryTracker::status(quint64 connection, int unit) const
{
    const auto found = m_entries.constFind(keyOf(connection, unit));
    if (found == m_entries.constEnd())
        return std::nullopt;
    return found->status;
}

QString DeliveryTracker::PanelLine(int unit, const Status& status)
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
