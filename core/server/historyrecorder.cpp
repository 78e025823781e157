#include "server/historyrecorder.h"

#include "lastinglog.h"
#include "server/historysink.h"
#include "server/serverengine.h"
#include "server/servertexts.h"

#include <pwd.h>
#include <unistd.h>

HistoryRecorder::HistoryRecorder(ServerEngine& engine, HistorySink& sink, QObject* parent)
    : QObject(parent), m_engine(engine), m_sink(&sink), m_operator(OperatorName())
{
    connect(&engine, &ServerEngine::commandSent, this, &HistoryRecorder::onCommandSent);
    connect(&engine.deliveries(), &DeliveryTracker::commandSettled, this,
            &HistoryRecorder::onCommandSettled);
    ConnectionTable& table = engine.connections();
    connect(&table, &ConnectionTable::slotAccepted, this,
            [this](int slot, const QString&, const QString&, const QString& port) {
                addEvent(HistoryEventKind::TERMINAL_CONNECTED, slot, 0,
                         ServerTexts::HistoryConnectedText(port));
            });
    connect(&table, &ConnectionTable::alarmCountAnnounced, this,
            [this](int slot, const QString& count) {
                addEvent(HistoryEventKind::TERMINAL_ANNOUNCED, slot, 0,
                         ServerTexts::HistoryAnnouncedText(count));
            });
    // A close or error of the terminal's side; the server's own close of its slots is no news.
    connect(&table, &ConnectionTable::slotFreed, this, [this](int slot) {
        addEvent(HistoryEventKind::TERMINAL_DROPPED, slot, 0, ServerTexts::HISTORY_DROPPED_TEXT);
    });
    connect(&engine, &ServerEngine::unitHealthChanged, this,
            [this](int slot, int unit, UnitHealth health) {
                // Unknown is the server forgetting at a connection's start or end, no news.
                if (health != UnitHealth::Unknown)
                    addEvent(HistoryEventKind::UNIT_HEALTH, slot, unit,
                             ServerTexts::HealthText(health));
            });
    connect(&engine, &ServerEngine::alert, this,
            [this](const QString&, const QString& text, bool warning) {
                HistoryEvent event;
                event.when = LastingLog::localNow();
                event.kind = warning ? HistoryEventKind::ALERT : HistoryEventKind::ALERT_CLEARED;
                event.text = text;
                m_sink->addEvent(event);
            });
}

void HistoryRecorder::serverStarted()
{
    addServerEvent(HistoryEventKind::SERVER_STARTED);
}

void HistoryRecorder::serverStopped()
{
    addServerEvent(HistoryEventKind::SERVER_STOPPED);
}

void HistoryRecorder::serverReloaded()
{
    addServerEvent(HistoryEventKind::SERVER_RELOADED);
}

QString HistoryRecorder::terminalName(int slot) const
{
    // The name it goes by (its address for a terminal that sends none), as alerts have it.
    return m_engine.alertTerminalName(slot);
}

QString HistoryRecorder::unitName(int slot, int unit) const
{
    return ServerTexts::UnitName(unit, m_engine.connections().unitName(slot, unit));
}

QString HistoryRecorder::OperatorName()
{
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString HistoryRecorder::originText(const QString& origin) const
{
    if (!origin.isEmpty())
        return origin;
    // A press of the window: to one unit, or to every unit with 全部 picked.
    const bool all = m_engine.pickedUnit() == ServerEngine::ALL_UNITS;
    return ServerTexts::HistoryWindowOrigin(all, m_operator);
}

QString HistoryRecorder::OutcomeOf(DeliveryTracker::State state)
{
    using S = DeliveryTracker::State;
    switch (state) {
    case S::Waiting:
        return HistoryOutcome::PENDING;
    case S::Confirmed:
        return HistoryOutcome::CONFIRMED;
    case S::NoAnswer:
        return HistoryOutcome::NO_ANSWER;
    case S::WrongAnswer:
        return HistoryOutcome::WRONG_ANSWER;
    case S::NotWritten:
        return HistoryOutcome::NOT_WRITTEN;
    case S::Unconfirmed:
        break;
    }
    return HistoryOutcome::UNCONFIRMED;
}

void HistoryRecorder::onCommandSent(int slot, quint64, int unit, int mode, const QString& origin,
                                    quint64 command)
{
    HistoryCommand row;
    row.sent = LastingLog::localNow();
    row.origin = originText(origin);
    row.terminal = terminalName(slot);
    row.address = m_engine.connections().remoteAddress(slot).trimmed();
    row.unit = unit;
    row.unitName = unitName(slot, unit);
    row.mode = mode;
    row.outcome = HistoryOutcome::PENDING;
    m_sent.insert(command, Sent{m_sink->addCommand(row), slot, m_sink});
}

void HistoryRecorder::onCommandSettled(const DeliveryTracker::Record& record)
{
    const auto found = m_sent.constFind(record.id);
    if (found == m_sent.constEnd())
        return;
    const Sent sent = *found;
    m_sent.erase(found);
    const QString outcome = OutcomeOf(record.state);
    // Unconfirmed: the terminal kept silent, or its connection went before it reported.
    const bool gone = m_engine.connections().connectionId(sent.slot) != record.connection;
    sent.sink->settleCommand(sent.key, record.when.isValid() ? record.when : LastingLog::localNow(),
                             outcome, ServerTexts::HistoryOutcomeDetail(outcome, gone));
    if (sent.sink != m_sink && !waitsFor(sent.sink))
        emit sinkReleased(sent.sink);
}

void HistoryRecorder::setSink(HistorySink& sink)
{
    m_sink = &sink;
}

bool HistoryRecorder::waitsFor(const HistorySink* sink) const
{
    for (const Sent& sent : m_sent) {
        if (sent.sink == sink)
            return true;
    }
    return false;
}

void HistoryRecorder::addEvent(const QString& kind, int slot, int unit, const QString& text)
{
    HistoryEvent event;
    event.when = LastingLog::localNow();
    event.kind = kind;
    event.terminal = terminalName(slot);
    event.address = m_engine.connections().remoteAddress(slot).trimmed();
    event.unit = unit;
    event.text = text;
    m_sink->addEvent(event);
}

void HistoryRecorder::addServerEvent(const QString& kind)
{
    HistoryEvent event;
    event.when = LastingLog::localNow();
    event.kind = kind;
    m_sink->addEvent(event);
}
