#include "server/serverengine.h"

#include "healthreport.h"
#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "processexit.h"
#include "server/servertexts.h"
#include "sharedtexts.h"
#include "singleinstance.h"

#include <QTcpSocket>
#include <utility>

ServerEngine::ServerEngine(QObject* parent) : QObject(parent), m_portText(ServerTexts::DEFAULT_PORT)
{
    for (auto& units : m_health)
        units.fill(UnitHealth::Unknown);
    connect(&m_linkLog, &LogReporter::paneLine, this, &ServerEngine::logLine);
    connect(&m_alarmLog, &LogReporter::paneLine, this, &ServerEngine::logLine);
    connect(&m_table, &ConnectionTable::logLine, &m_linkLog, &LogReporter::report);
    connect(&m_table, &ConnectionTable::healthFrameReceived, this,
            &ServerEngine::onHealthFrameReceived);
    connect(&m_table, &ConnectionTable::deliveryFrameReceived, this,
            &ServerEngine::onDeliveryFrameReceived);
    connect(&m_table, &ConnectionTable::connectionEnded, this, &ServerEngine::onConnectionEnded);
    connect(&m_table, &ConnectionTable::slotAccepted, this,
            [this](int slot, const QString&, const QString& address, const QString&) {
                onSlotAccepted(slot, address);
            });
    connect(&m_table, &ConnectionTable::slotFreed, this, &ServerEngine::onSlotFreed);
    connect(&m_table, &ConnectionTable::alarmCountAnnounced, this,
            &ServerEngine::onAlarmCountAnnounced);
    connect(&m_table, &ConnectionTable::terminalIdentified, this,
            &ServerEngine::onTerminalIdentified);
    connect(&m_deliveries, &DeliveryTracker::statusChanged, this,
            &ServerEngine::refreshDeliveryLine);
    connect(&m_healthNews, &HealthNews::released, this, &ServerEngine::onHealthReleased);
    connect(&m_deliveries, &DeliveryTracker::commandSettled, this, &ServerEngine::onCommandSettled);
}

ServerEngine::~ServerEngine()
{
    // Cut before closing, so that signals raised by the closing sockets run none of the handlers
    // above and no alert or line leaves an object under destruction.
    disconnect(&m_table, nullptr, nullptr, nullptr);
    disconnect(&m_deliveries, nullptr, nullptr, nullptr);
    m_table.closeAll();
}

bool ServerEngine::formLoad(bool anotherCopyRunning)
{
    if (anotherCopyRunning) {
        MessageBoxes::show(ServerTexts::SECOND_COPY, SharedTexts::SECOND_COPY_TITLE,
                           MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok);
        ProcessExit::now(0);
        return false;
    }
    m_table.createSlotSockets();
    // A stall of the event loop leaves its length in the lasting log.
    m_loopWatch.start();
    return true;
}

bool ServerEngine::ClaimConfiguration(SingleInstance& lock, const QString& path)
{
    if (lock.acquire())
        return true;
    // A second hub on the same configuration would mark the service's terminals offline.
    qCWarning(lcApp).noquote() << ServerTexts::ConfigHeldMessage(path, lock.lockPath());
    MessageBoxes::show(ServerTexts::ConfigHeldText(path), SharedTexts::SECOND_COPY_TITLE,
                       MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok);
    ProcessExit::now(EXIT_CONFIG_HELD);
    return false;
}

QString ServerEngine::listenCaption() const
{
    return m_listenSwitchOn ? ServerTexts::STOP_LISTEN : ServerTexts::START_LISTEN;
}

void ServerEngine::Cmd_NIC_Listen_Click(const QString& shownAddress)
{
    if (!m_listenSwitchOn)
        startListening(shownAddress);
    else
        stopListening(shownAddress);
}

void ServerEngine::startListening(const QString& shownAddress)
{
    setListenSwitch(true);
    const std::optional<quint16> port = ConnectionTable::PortFromText(m_portText);
    if (!port)
        qCWarning(lcServerLink).noquote() << ServerTexts::NotAPortDetail(m_portText);
    if (!port || !m_table.listen(*port)) {
        listenFailed();
        return;
    }
    m_linkLog.report(ServerTexts::ListenStartedLine(shownAddress.trimmed(), m_portText.trimmed()));
    emit trayStateChanged(TrayState::Running);
}

void ServerEngine::listenFailed()
{
    m_table.listener().close();
    m_linkLog.report(ServerTexts::LISTEN_FAILED_LINE);
    MessageBoxes::show(ServerTexts::LISTEN_FAILED, ServerTexts::LISTEN_FAILED_TITLE,
                       MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok);
    setListenSwitch(false);
    emit trayStateChanged(TrayState::Idle);
}

void ServerEngine::stopListening(const QString& shownAddress)
{
    // Rows and received texts stay: the own close raises no close event.
    m_table.closeAll();
    setListenSwitch(false);
    m_linkLog.report(ServerTexts::ListenStoppedLine(shownAddress.trimmed(), m_portText.trimmed()));
    emit trayStateChanged(TrayState::Idle);
}

void ServerEngine::setListenSwitch(bool on)
{
    // Stored before the signal, so that a receiver asking listenCaption() gets the new text.
    m_listenSwitchOn = on;
    emit listenSwitchChanged(on);
}

bool ServerEngine::pickRow(int row)
{
    // Rows count from 1 and index the arrays directly, which is why these have Svr_Num + 1
    // entries; row 0 is the header. The range test must stand before the index is used.
    if (row <= 0 || row > ConnectionTable::Svr_Num || m_rowAddress[size_t(row)].isEmpty()) {
        emit rowRefused();
        return false;
    }
    const QString& count = m_rowCount[size_t(row)];
    const int announced = int(LeadingWholeNumber(count));
    // The earlier pick stays in force here: the row's texts are shown with 0 units, but neither
    // slot nor unit changes.
    if (count.isEmpty() || announced <= 0) {
        emit rowPicked(m_rowAddress[size_t(row)], count, 0);
        return false;
    }
    // Terminals announce at most 8; a larger count from any other peer offers all eight.
    emit rowPicked(m_rowAddress[size_t(row)], count, qMin(announced, ALARM_UNIT_COUNT));
    // Both calls refresh the delivery line; pickSlot() comes last and settles it for the new slot.
    pickUnit(1);
    pickSlot(row);
    return true;
}

void ServerEngine::pickSlot(int slot)
{
    m_pickedSlot = slot;
    m_pickedConnection = m_table.connectionId(slot);
    emit pickedSlotChanged(slot);
    refreshDeliveryLine();
}

void ServerEngine::pickUnit(int unit)
{
    // A number outside 0 to 8 is dropped: the pick stays as it was and no signal goes out.
    if (unit != ALL_UNITS && (unit < 1 || unit > ALARM_UNIT_COUNT))
        return;
    m_pickedUnit = unit;
    emit pickedUnitChanged(unit);
    refreshDeliveryLine();
}

void ServerEngine::Com_Sg_Send_Click(int button)
{
    if (button < 0 || button >= ALARM_COMMAND_COUNT)
        return;
    const int slot = m_pickedSlot;
    const quint64 current = m_table.connectionId(slot);
    // A slot taken over since the pick: the command goes to the terminal that holds it now,
    // although the panel still shows the old address until the next click.
    if (current != 0 && current != m_pickedConnection)
        qCInfo(lcServerAlarm).noquote()
            << ServerTexts::SentToNewConnectionDetail(slot, m_pickedConnection, current);
    sendCommand(slot, m_pickedUnit, button);
}

QList<quint64> ServerEngine::sendCommand(int slot, int unit, int button, const QString& origin)
{
    if (button < 0 || button >= ALARM_COMMAND_COUNT)
        return {};
    if (slot == EVERY_TERMINAL) {
        QList<quint64> sent;
        if (unit == ALL_UNITS)
            for (int each = 1; each <= ConnectionTable::Svr_Num; ++each)
                sent += sendToAllUnits(each, button, origin);
        return sent;
    }
    if (unit == ALL_UNITS)
        return sendToAllUnits(slot, button, origin);
    if (unit < 1 || unit > ALARM_UNIT_COUNT)
        return {};
    if (const quint64 command = Data_Send_Ok(slot, unit, button, origin))
        return {command};
    return {};
}

quint64 ServerEngine::Data_Send_Ok(int slot, int unit, int button, const QString& origin)
{
    const quint64 connection = m_table.connectionId(slot);
    if (connection == 0)
        return 0;
    const QString text = Make_Command_Str(QString::number(unit), button);
    // SendFrame writes and flushes before the line is logged.
    if (!SendFrame(m_table.Winsock_Svr(slot), text))
        return 0;
    const QString line =
        origin.isEmpty() ? SentFrameLine(text) : ServerTexts::SentFromLine(text, origin);
    // The lasting log's line of a command comes once it has its outcome; this is a detail.
    qCDebug(lcServerAlarm).noquote() << ServerTexts::SentDetail(line, terminalName(slot), unit);
    emit logLine(line);
    const quint64 command = m_deliveries.commandSent(connection, unit, button, origin);
    emit commandSent(slot, connection, unit, button, origin, command);
    return command;
}

QList<quint64> ServerEngine::sendToAllUnits(int slot, int button, const QString& origin)
{
    const quint64 connection = m_table.connectionId(slot);
    const int count = announcedCount(slot);
    if (connection == 0 || count <= 0)
        return {};
    m_groupCount[connection] = count;
    QList<quint64> sent;
    for (int unit = 1; unit <= count; ++unit) {
        // Each frame written and flushed on its own, as a press would.
        const quint64 command = Data_Send_Ok(slot, unit, button, origin);
        if (command == 0)
            break;
        sent << command;
    }
    qCInfo(lcServerAlarm).noquote()
        << ServerTexts::GroupSentDetail(slot, connection, button, int(sent.size()), count);
    refreshDeliveryLine();
    return sent;
}

void ServerEngine::reportHubLine(const QString& line)
{
    m_alarmLog.report(line);
}

void ServerEngine::reportRefusedCommand(const QString& line)
{
    m_alarmLog.reportWarning(line);
}

void ServerEngine::onDeliveryFrameReceived(int slot, quint64 connection, const QByteArray& frame)
{
    const QString frameText = PMakeBinToStr(frame);
    const QString address = m_table.remoteAddress(slot);
    const quint16 port = m_table.remotePort(slot);
    const std::optional<DeliveryReport::Report> report = DeliveryReport::ParseFrame(frame);
    if (!report) {
        qCInfo(lcServerAlarm).noquote()
            << ServerTexts::DeliveryUnknownDetail(slot, connection, address, port, frameText);
        return;
    }
    // Only the connection that holds the slot now, and only a command still waiting.
    if (connection != m_table.connectionId(slot) ||
        !m_deliveries.reportReceived(connection, report->unit, report->outcome, report->sequence)) {
        qCInfo(lcServerAlarm).noquote()
            << ServerTexts::DeliveryIgnoredDetail(slot, connection, address, port, frameText);
        return;
    }
    // The pane shows the report itself; the command's number is the link's own bookkeeping.
    const QString line =
        DeliveryTracker::LogLine(PMakeBinToStr(DeliveryReport::PlainPart(frame).toByteArray()),
                                 report->unit, report->outcome);
    // The command's own line in the lasting log says what became of it; this is a detail.
    qCDebug(lcServerAlarm).noquote()
        << ServerTexts::DeliveryCountedDetail(line, slot, connection, address, port);
    emit logLine(line);
}

int ServerEngine::announcedCount(int slot) const
{
    // A count holds only while the connection that announced it has the slot. The test for 0 is
    // needed as well: on a free slot without an announcement both ids are 0 and would match.
    if (slot < 1 || slot >= SLOTS || m_announcedConnection[size_t(slot)] == 0 ||
        m_announcedConnection[size_t(slot)] != m_table.connectionId(slot))
        return 0;
    return m_announcedCount[size_t(slot)];
}

UnitHealth ServerEngine::unitHealth(int slot, int unit) const
{
    if (slot < 1 || slot >= SLOTS || unit < 1 || unit > ALARM_UNIT_COUNT)
        return UnitHealth::Unknown;
    return m_health[size_t(slot)][size_t(unit - 1)];
}

// Does no range check: slot must lie below SLOTS and unit between 1 and 8. Setting the known value
// again emits nothing, so repeated reports stay quiet.
void ServerEngine::setHealth(int slot, int unit, UnitHealth health)
{
    UnitHealth& known = m_health[size_t(slot)][size_t(unit - 1)];
    if (known == health)
        return;
    known = health;
    emit unitHealthChanged(slot, unit, health);
}

void ServerEngine::forgetHealth(int slot)
{
    m_healthNews.forget(slot);
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit)
        setHealth(slot, unit, UnitHealth::Unknown);
}

void ServerEngine::onCommandSettled(const DeliveryTracker::Record& record)
{
    using S = DeliveryTracker::State;
    const qint64 ms =
        record.sent.isValid() && record.when.isValid() ? record.sent.msecsTo(record.when) : -1;
    const QString line = ServerTexts::CommandRecordDetail(
        record.id, m_connectionAddress.value(record.connection), record.connection, record.unit,
        record.button >= 0 && record.button < ALARM_COMMAND_COUNT
            ? AlarmCommands()[size_t(record.button)].caption
            : QString(),
        DeliveryTracker::stateText(record), ms, record.origin);
    // One line per command: a unit that did not carry it out is a fault the journal's
    // warnings show.
    if (record.state == S::Confirmed)
        qCInfo(lcServerAlarm).noquote() << line;
    else
        qCWarning(lcServerAlarm).noquote() << line;
}

void ServerEngine::onSlotAccepted(int slot, const QString& address)
{
    m_connectionAddress.insert(m_table.connectionId(slot), address.trimmed());
    // The count stays until the terminal announces again, as the grid's cell does.
    m_rowAddress[size_t(slot)] = address;
    m_announcedConnection[size_t(slot)] = 0;
    m_announcedCount[size_t(slot)] = 0;
    m_healthIgnored[size_t(slot)] = 0;
    m_healthIgnoredUntold[size_t(slot)] = 0;
    forgetHealth(slot);
}

void ServerEngine::onAlarmCountAnnounced(int slot, const QString& count)
{
    m_rowCount[size_t(slot)] = count;
    m_announcedConnection[size_t(slot)] = m_table.connectionId(slot);
    m_announcedCount[size_t(slot)] = qBound(0, int(LeadingWholeNumber(count)), ALARM_UNIT_COUNT);
}

void ServerEngine::onTerminalIdentified(int slot, quint64 connection)
{
    // By name: another terminal behind the same address coming back clears nothing of this one.
    if (connection != m_table.connectionId(slot))
        return;
    const QString name = alertTerminalName(slot);
    if (m_lostTerminals.remove(name)) {
        raiseAlert(ServerTexts::TerminalBackLine(name), false);
        emit terminalAlertChanged(name, false);
    }
}

QString ServerEngine::unitDescription(int slot, int unit) const
{
    return ServerTexts::UnitDescription(m_table.terminalName(slot), m_table.unitName(slot, unit));
}

QString ServerEngine::rowDescription(int slot) const
{
    QStringList units;
    for (int unit = 1; unit <= announcedCount(slot); ++unit)
        if (!m_table.unitName(slot, unit).isEmpty())
            units << ServerTexts::UnitPlace(unit, m_table.unitName(slot, unit));
    return ServerTexts::RowDescription(m_table.terminalName(slot), units);
}

void ServerEngine::onSlotFreed(int slot)
{
    m_rowAddress[size_t(slot)].clear();
    m_rowCount[size_t(slot)].clear();
    // The terminal went: alerted. The server's own close of every slot is no news.
    if (m_announcedConnection[size_t(slot)] == 0)
        return;
    const QString name = alertTerminalName(slot);
    m_lostTerminals.insert(name);
    raiseAlert(ServerTexts::TerminalLostLine(name), true);
    emit terminalAlertChanged(name, true);
}

void ServerEngine::onHealthFrameReceived(int slot, quint64 connection, const QByteArray& frame)
{
    const QString frameText = PMakeBinToStr(frame);
    const QString address = m_table.remoteAddress(slot);
    const quint16 port = m_table.remotePort(slot);
    const std::optional<HealthReport::Report> report = HealthReport::ParseFrame(frame);
    if (!report || connection != m_table.connectionId(slot)) {
        ignoreHealth(slot,
                     ServerTexts::HealthIgnoredDetail(slot, connection, address, port, frameText));
        return;
    }
    // Believed only from a terminal that announced, and only for the units it announced.
    const int announced =
        m_announcedConnection[size_t(slot)] == connection ? m_announcedCount[size_t(slot)] : 0;
    if (report->unit > announced) {
        ignoreHealth(slot, ServerTexts::HealthNotAnnouncedDetail(slot, connection, address, port,
                                                                 frameText, announced));
        return;
    }
    const QString received = ServerTexts::HealthReceivedDetail(slot, connection, address, port,
                                                               frameText, report->health);
    switch (m_healthNews.received(slot, report->unit, report->health,
                                  m_health[size_t(slot)][size_t(report->unit - 1)])) {
    case HealthNews::Verdict::Tell:
        qCInfo(lcServerLink).noquote() << received;
        tellHealth(slot, report->unit, report->health);
        return;
    case HealthNews::Verdict::HoldStarts:
        qCWarning(lcServerLink).noquote() << ServerTexts::HealthHeldDetail(
            address.trimmed(), report->unit, HealthNews::NEWS_PER_WINDOW,
            HealthNews::WINDOW / 1000);
        break;
    case HealthNews::Verdict::Repeat:
    case HealthNews::Verdict::Held:
        break;
    }
    qCDebug(lcServerLink).noquote() << received;
}

void ServerEngine::onHealthReleased(int slot, int unit, UnitHealth latest, int held)
{
    const QString address = m_table.remoteAddress(slot).trimmed();
    qCWarning(lcServerLink).noquote() << ServerTexts::HealthReleasedDetail(
        address, unit, held, HealthNews::WINDOW / 1000, latest);
    if (latest != m_health[size_t(slot)][size_t(unit - 1)])
        tellHealth(slot, unit, latest);
}

void ServerEngine::ignoreHealth(int slot, const QString& detail)
{
    // The first of a connection tells what goes on; a flood of them is a count now and then.
    const size_t s = size_t(slot);
    if (m_healthIgnored[s]++ == 0) {
        qCInfo(lcServerLink).noquote() << detail;
        m_healthIgnoredTold[s].start();
        return;
    }
    qCDebug(lcServerLink).noquote() << detail;
    ++m_healthIgnoredUntold[s];
    if (m_healthIgnoredTold[s].hasExpired(m_ignoredSummaryInterval))
        sumUpIgnoredHealth(slot, m_table.connectionId(slot));
}

void ServerEngine::sumUpIgnoredHealth(int slot, quint64 connection)
{
    const size_t s = size_t(slot);
    if (m_healthIgnoredUntold[s] == 0)
        return;
    qCInfo(lcServerLink).noquote() << ServerTexts::HealthIgnoredSummaryDetail(
        slot, connection, m_table.remoteAddress(slot), m_table.remotePort(slot),
        std::exchange(m_healthIgnoredUntold[s], 0), m_healthIgnored[s]);
    m_healthIgnoredTold[s].start();
}

void ServerEngine::tellHealth(int slot, int unit, UnitHealth health)
{
    setHealth(slot, unit, health);
    // Alerts follow the terminal by its name, so that the same one coming back clears them.
    const QString shown = alertTerminalName(slot);
    const QString place = m_table.unitName(slot, unit);
    const QString unitShown = ServerTexts::UnitShown(unit, place);
    const QString key = shown + QLatin1Char('/') + QString::number(unit);
    const QString unitName = ServerTexts::UnitName(unit, place);
    if (health == UnitHealth::Open) {
        if (m_unitAlerts.remove(key)) {
            raiseAlert(ServerTexts::UnitHealthClearedLine(shown, unitShown), false);
            emit unitAlertChanged(shown, unitName, UnitHealth::Open);
        }
        return;
    }
    if (m_unitAlerts.value(key, UnitHealth::Open) == health)
        return;
    m_unitAlerts.insert(key, health);
    raiseAlert(ServerTexts::UnitHealthAlertLine(shown, unitShown, health), true);
    emit unitAlertChanged(shown, unitName, health);
}

void ServerEngine::raiseAlert(const QString& line, bool warning)
{
    if (warning)
        m_linkLog.reportWarning(line);
    else
        m_linkLog.report(line);
    emit alert(warning ? ServerTexts::ALERT_TITLE : ServerTexts::ALERT_CLEARED_TITLE,
               ServerTexts::BalloonText(line), warning);
}

void ServerEngine::onConnectionEnded(int slot, quint64 connection)
{
    m_deliveries.forget(connection);
    m_connectionAddress.remove(connection);
    m_groupCount.remove(connection);
    if (slot >= 1 && slot < SLOTS) {
        sumUpIgnoredHealth(slot, connection);
        m_announcedConnection[size_t(slot)] = 0;
        m_announcedCount[size_t(slot)] = 0;
        forgetHealth(slot);
    }
    refreshDeliveryLine();
}

QString ServerEngine::groupLine(quint64 connection) const
{
    const int total = m_groupCount.value(connection);
    if (total <= 0)
        return QString();
    using S = DeliveryTracker::State;
    QHash<S, int> counts;
    for (int unit = 1; unit <= total; ++unit) {
        // A unit the tracker has no status for counts as waiting. Of four units, two confirmed,
        // one in NoAnswer and one without a status give Confirmed 2, NoAnswer 1 and Waiting 1.
        const auto status = m_deliveries.status(connection, unit);
        ++counts[status ? status->state : S::Waiting];
    }
    return ServerTexts::GroupLine(total, counts.value(S::Confirmed), counts.value(S::Waiting),
                                  counts.value(S::NoAnswer), counts.value(S::WrongAnswer),
                                  counts.value(S::NotWritten), counts.value(S::Unconfirmed));
}

void ServerEngine::refreshDeliveryLine()
{
    QString line;
    const quint64 connection = m_table.connectionId(m_pickedSlot);
    if (connection != 0 && m_pickedUnit == ALL_UNITS)
        line = groupLine(connection);
    else if (connection != 0)
        if (const auto status = m_deliveries.status(connection, m_pickedUnit))
            line = DeliveryTracker::panelLine(m_pickedUnit, *status);
    if (line == m_deliveryLine)
        return;
    m_deliveryLine = line;
    // A detail: the command's own line says what became of it.
    qCDebug(lcServerAlarm).noquote()
        << ServerTexts::DeliveryLineDetail(terminalName(m_pickedSlot), m_pickedUnit, line);
    emit deliveryLineChanged(line);
}

bool ServerEngine::closeRequest()
{
    const MessageBoxes::Answer answer =
        MessageBoxes::show(ServerTexts::CLOSE_QUESTION, SharedTexts::SYSTEM_TITLE,
                           MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo);
    if (answer != MessageBoxes::Answer::Yes)
        return false;
    m_table.closeAll();
    return true;
}

void ServerEngine::closeAll()
{
    m_table.closeAll();
}

QString ServerEngine::terminalName(int slot) const
{
    const quint64 connection = m_table.connectionId(slot);
    if (connection == 0)
        return ServerTexts::NoTerminalName(slot);
    return ServerTexts::ConnectionName(slot, connection, m_table.remoteAddress(slot),
                                       m_table.remotePort(slot), m_table.terminalName(slot));
}

QString ServerEngine::alertTerminalName(int slot) const
{
    // Its settled name; before that, and for a terminal gone before it, its address.
    const QString name = m_table.terminalName(slot);
    return name.isEmpty() ? m_table.remoteAddress(slot).trimmed() : name;
}
