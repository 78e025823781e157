#include "server/alertlist.h"

#include "server/serverengine.h"
#include "server/servertexts.h"

AlertList::AlertList(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
}

void AlertList::follow(ServerEngine& engine)
{
    connect(&engine, &ServerEngine::unitAlertChanged, this, &AlertList::setUnitHealth);
    connect(&engine, &ServerEngine::terminalAlertChanged, this, &AlertList::setTerminalLost);
}

std::optional<AlertList::Alert> AlertList::alert(quint64 id) const
{
    for (const Alert& a : m_alerts)
        if (a.id == id)
            return a;
    return std::nullopt;
}

int AlertList::unacknowledgedCount() const
{
    int count = 0;
    for (const Alert& a : m_alerts)
        count += a.acknowledged ? 0 : 1;
    return count;
}

bool AlertList::concernsTerminal(const QString& terminal) const
{
    for (const Alert& a : m_alerts)
        if (a.terminal == terminal && (a.active() || !a.acknowledged))
            return true;
    return false;
}

QStringList AlertList::slotFaults(const ServerEngine& engine, int slot) const
{
    QStringList faults;
    if (engine.connections().connectionId(slot) == 0)
        return faults;
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        const UnitHealth health = engine.unitHealth(slot, unit);
        if (health != UnitHealth::Open && health != UnitHealth::Unknown)
            faults << ServerTexts::UnitFault(ServerTexts::UnitName(unit),
                                             ServerTexts::HealthText(health));
    }
    const QString terminal = engine.alertTerminalName(slot);
    for (const Alert& a : m_alerts) {
        const QString fault = ServerTexts::UnitFault(a.unit, a.state);
        if (a.terminal == terminal && !a.acknowledged && !faults.contains(fault))
            faults << fault;
    }
    return faults;
}

qsizetype AlertList::indexOf(Source source, const QString& terminal, const QString& unit) const
{
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        const Alert& a = m_alerts.at(i);
        if (a.source == source && a.terminal == terminal && a.unit == unit)
            return i;
    }
    return -1;
}

void AlertList::announceCount(int before)
{
    const int now = unacknowledgedCount();
    if (now != before)
        emit unacknowledgedCountChanged(now);
}

void AlertList::raise(Source source, const QString& terminal, const QString& unit,
                      const QString& state, const QString& detail)
{
    const int before = unacknowledgedCount();
    const qsizetype at = indexOf(source, terminal, unit);
    if (at >= 0) {
        Alert& known = m_alerts[at];
        if (known.active() && known.state == state) {
            if (known.detail != detail) {
                known.detail = detail;
                emit changed();
            }
            return;
        }
        known.detail = detail;
        // Back before its acknowledgement, or another fault: news again, acknowledged or not.
        known.state = state;
        known.raised = m_clock();
        known.cleared = QDateTime();
        known.acknowledged = false;
    } else {
        Alert fresh;
        fresh.id = ++m_lastId;
        fresh.source = source;
        fresh.raised = m_clock();
        fresh.terminal = terminal;
        fresh.unit = unit;
        fresh.state = state;
        fresh.detail = detail;
        m_alerts.append(fresh);
    }
    const Alert news = m_alerts.at(at >= 0 ? at : m_alerts.size() - 1);
    emit raised(news);
    emit changed();
    announceCount(before);
}

void AlertList::clear(Source source, const QString& terminal, const QString& unit)
{
    const qsizetype at = indexOf(source, terminal, unit);
    if (at < 0 || !m_alerts.at(at).active())
        return;
    if (m_alerts.at(at).acknowledged)
        m_alerts.removeAt(at);
    else
        m_alerts[at].cleared = m_clock();
    emit changed();
}

bool AlertList::acknowledge(quint64 id)
{
    for (qsizetype i = 0; i < m_alerts.size(); ++i) {
        if (m_alerts.at(i).id != id)
            continue;
        if (m_alerts.at(i).acknowledged)
            return false;
        const int before = unacknowledgedCount();
        m_alerts[i].acknowledged = true;
        const Alert done = m_alerts.at(i);
        if (!done.active())
            m_alerts.removeAt(i);
        emit acknowledged(done);
        emit changed();
        announceCount(before);
        return true;
    }
    return false;
}

int AlertList::acknowledgeAll()
{
    QList<quint64> waiting;
    for (const Alert& a : m_alerts)
        if (!a.acknowledged)
            waiting << a.id;
    for (const quint64 id : waiting)
        acknowledge(id);
    return int(waiting.size());
}

void AlertList::setUnitHealth(const QString& terminal, const QString& unit, UnitHealth health)
{
    if (health == UnitHealth::Open)
        clear(Source::Unit, terminal, unit);
    else if (health != UnitHealth::Unknown)
        raise(Source::Unit, terminal, unit, ServerTexts::HealthText(health));
}

void AlertList::setTerminalLost(const QString& terminal, bool lost)
{
    if (lost)
        raise(Source::Terminal, terminal, QString(), ServerTexts::ALERT_TERMINAL_LOST);
    else
        clear(Source::Terminal, terminal, QString());
}

void AlertList::setBrokerLost(bool lost, const QString& reason)
{
    if (lost)
        raise(Source::Broker, QString(), QString(), ServerTexts::ALERT_BROKER_LOST, reason);
    else
        clear(Source::Broker, QString(), QString());
}

void AlertList::setHistoryFailing(bool failing, const QString& reason)
{
    if (failing)
        raise(Source::History, QString(), QString(), ServerTexts::ALERT_HISTORY_FAILING, reason);
    else
        clear(Source::History, QString(), QString());
}

QString AlertList::Describe(const Alert& alert)
{
    return ServerTexts::AlertSentence(alert.terminal, alert.unit, alert.state, alert.detail,
                                      alert.active(), alert.acknowledged);
}
