#include "serverengine.h"

#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "processexit.h"
#include "servertexts.h"

#include <QTcpSocket>

ServerEngine::ServerEngine(QObject* parent) : QObject(parent), m_portText(ServerTexts::DEFAULT_PORT)
{
    connect(&m_linkLog, &LogReporter::paneLine, this, &ServerEngine::logLine);
    connect(&m_alarmLog, &LogReporter::paneLine, this, &ServerEngine::logLine);
    connect(&m_table, &ConnectionTable::logLine, &m_linkLog, &LogReporter::report);
    connect(&m_table, &ConnectionTable::deliveryFrameReceived, this,
            &ServerEngine::onDeliveryFrameReceived);
    connect(&m_table, &ConnectionTable::connectionEnded, this, &ServerEngine::onConnectionEnded);
    connect(&m_table, &ConnectionTable::slotAccepted, this,
            [this](int slot, const QString&, const QString& address, const QString&) {
                onSlotAccepted(slot, address);
            });
    connect(&m_table, &ConnectionTable::slotFreed, this, &ServerEngine::onSlotFreed);
    connect(&m_table, &ConnectionTable::alarmCountAnnounced, this,
            [this](int slot, const QString& count) { m_rowCount[size_t(slot)] = count; });
    connect(&m_deliveries, &DeliveryTracker::statusChanged, this,
            &ServerEngine::refreshDeliveryLine);
}

ServerEngine::~ServerEngine()
{
    disconnect(&m_table, nullptr, nullptr, nullptr);
    disconnect(&m_deliveries, nullptr, nullptr, nullptr);
    m_table.CloseAll();
}

bool ServerEngine::Form_Load(bool anotherCopyRunning)
{
    if (anotherCopyRunning) {
        MessageBoxes::show(ServerTexts::SECOND_COPY, ServerTexts::SECOND_COPY_TITLE,
                           MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok);
        ProcessExit::now(0);
        return false;
    }
    m_table.CreateSlotSockets();
    return true;
}

QString ServerEngine::listenCaption() const
{
    return m_listenSwitchOn ? ServerTexts::STOP_LISTEN : ServerTexts::START_LISTEN;
}

void ServerEngine::Cmd_NIC_Listen_Click(const QString& shownAddress)
{
    if (!m_listenSwitchOn)
        StartListening(shownAddress);
    else
        StopListening(shownAddress);
}

void ServerEngine::StartListening(const QString& shownAddress)
{
    setListenSwitch(true);
    const std::optional<quint16> port = ConnectionTable::PortFromText(m_portText);
    if (!port || !m_table.Listen(*port)) {
        ListenFailed();
        return;
    }
    m_linkLog.report(ServerTexts::ListenStartedLine(shownAddress.trimmed(), m_portText.trimmed()));
    emit trayStateChanged(TrayState::Running);
}

void ServerEngine::ListenFailed()
{
    m_table.listener().close();
    m_linkLog.report(ServerTexts::LISTEN_FAILED_LINE);
    MessageBoxes::show(ServerTexts::LISTEN_FAILED, ServerTexts::LISTEN_FAILED_TITLE,
                       MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok);
    setListenSwitch(false);
    emit trayStateChanged(TrayState::Idle);
}

void ServerEngine::StopListening(const QString& shownAddress)
{
    // Rows and received texts stay: the own close raises no close event.
    m_table.CloseAll();
    setListenSwitch(false);
    m_linkLog.report(ServerTexts::ListenStoppedLine(shownAddress.trimmed(), m_portText.trimmed()));
    emit trayStateChanged(TrayState::Idle);
}

void ServerEngine::setListenSwitch(bool on)
{
    m_listenSwitchOn = on;
    emit listenSwitchChanged(on);
}

void ServerEngine::onSlotAccepted(int slot, const QString& address)
{
    // The count stays until the terminal announces again, as the grid's cell does.
    m_rowAddress[size_t(slot)] = address;
}

void ServerEngine::onSlotFreed(int slot)
{
    m_rowAddress[size_t(slot)].clear();
    m_rowCount[size_t(slot)].clear();
}

bool ServerEngine::pickRow(int row)
{
    if (row <= 0 || row > ConnectionTable::Svr_Num || m_rowAddress[size_t(row)].isEmpty()) {
        emit rowRefused();
        return false;
    }
    const QString& count = m_rowCount[size_t(row)];
    const int announced = int(LeadingWholeNumber(count));
    if (count.isEmpty() || announced <= 0) {
        emit rowPicked(m_rowAddress[size_t(row)], count, 0);
        return false;
    }
    // Terminals announce at most 8; a larger count from any other peer offers all eight.
    emit rowPicked(m_rowAddress[size_t(row)], count, qMin(announced, ALARM_UNIT_COUNT));
    PickUnit(1);
    PickSlot(row);
    return true;
}

void ServerEngine::PickSlot(int slot)
{
    m_pickedSlot = slot;
    m_pickedConnection = m_table.connectionId(slot);
    emit pickedSlotChanged(slot);
    refreshDeliveryLine();
}

void ServerEngine::PickUnit(int unit)
{
    if (unit < 1 || unit > ALARM_UNIT_COUNT)
        return;
    m_pickedUnit = unit;
    emit pickedUnitChanged(unit);
    refreshDeliveryLine();
}

void ServerEngine::Com_Sg_Send_Click(int button)
{
    if (button < 0 || button >= ALARM_COMMAND_COUNT)
        return;
    Data_Send_Ok(Make_Command_Str(QString::number(m_pickedUnit), button));
}

void ServerEngine::Data_Send_Ok(const QString& Send_Str)
{
    const int slot = m_pickedSlot;
    const quint64 current = m_table.connectionId(slot);
    // A slot taken over since the pick: the command goes to the terminal that holds it now,
    // although the panel still shows the old address until the next click.
    if (current != 0 && current != m_pickedConnection)
        qCInfo(lcServerAlarm).noquote()
            << ServerTexts::SentToNewConnectionDetail(slot, m_pickedConnection, current);
    // SendFrame writes and flushes before the line is logged.
    if (!SendFrame(m_table.Winsock_Svr(slot), Send_Str))
        return;
    m_alarmLog.report(SentFrameLine(Send_Str));
    m_deliveries.commandSent(current, m_pickedUnit);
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
    // Only the connection that holds the slot now, and only its latest command to the unit.
    if (connection != m_table.connectionId(slot) ||
        !m_deliveries.reportReceived(connection, report->unit, report->outcome)) {
        qCInfo(lcServerAlarm).noquote()
            << ServerTexts::DeliveryIgnoredDetail(slot, connection, address, port, frameText);
        return;
    }
    const QString line = DeliveryTracker::LogLine(frameText, report->unit, report->outcome);
    qCInfo(lcServerAlarm).noquote()
        << ServerTexts::DeliveryCountedDetail(line, slot, connection, address, port);
    emit logLine(line);
}

void ServerEngine::onConnectionEnded(int /*slot*/, quint64 connection)
{
    m_deliveries.forget(connection);
    refreshDeliveryLine();
}

void ServerEngine::refreshDeliveryLine()
{
    QString line;
    const quint64 connection = m_table.connectionId(m_pickedSlot);
    if (connection != 0)
        if (const auto status = m_deliveries.status(connection, m_pickedUnit))
            line = DeliveryTracker::PanelLine(m_pickedUnit, *status);
    if (line == m_deliveryLine)
        return;
    m_deliveryLine = line;
    qCInfo(lcServerAlarm).noquote() << ServerTexts::DeliveryLineDetail(line);
    emit deliveryLineChanged(line);
}

bool ServerEngine::closeRequest()
{
    const MessageBoxes::Answer answer =
        MessageBoxes::show(ServerTexts::CLOSE_QUESTION, ServerTexts::CLOSE_TITLE,
                           MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo);
    if (answer != MessageBoxes::Answer::Yes)
        return false;
    m_table.CloseAll();
    return true;
}
