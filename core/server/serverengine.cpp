#include "serverengine.h"

#include "hexcodec.h"
#include "linkprotocol.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "processexit.h"
#include "servertexts.h"

#include <QTcpSocket>

ServerEngine::ServerEngine(QObject* parent) : QObject(parent), m_portText(ServerTexts::DEFAULT_PORT)
{
    connect(&m_table, &ConnectionTable::logLine, this, &ServerEngine::reportLink);
    connect(&m_table, &ConnectionTable::deliveryFrameReceived, this,
            &ServerEngine::DeliveryFrameReceived);
    connect(&m_table, &ConnectionTable::connectionEnded, this, &ServerEngine::ConnectionEnded);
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
    reportLink(ServerTexts::ListenStartedLine(shownAddress.trimmed(), m_portText.trimmed()));
    emit trayStateChanged(TRAY_RUNNING);
}

void ServerEngine::ListenFailed()
{
    m_table.listener().close();
    reportLink(ServerTexts::LISTEN_FAILED_LINE);
    MessageBoxes::show(ServerTexts::LISTEN_FAILED, ServerTexts::LISTEN_FAILED_TITLE,
                       MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok);
    setListenSwitch(false);
    emit trayStateChanged(TRAY_IDLE);
}

void ServerEngine::StopListening(const QString& shownAddress)
{
    // Rows and received texts stay: the own close raises no close event.
    m_table.CloseAll();
    setListenSwitch(false);
    reportLink(ServerTexts::ListenStoppedLine(shownAddress.trimmed(), m_portText.trimmed()));
    emit trayStateChanged(TRAY_IDLE);
}

void ServerEngine::setListenSwitch(bool on)
{
    m_listenSwitchOn = on;
    emit listenSwitchChanged(on);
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
    m_pickedUnit = unit;
    refreshDeliveryLine();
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
    reportAlarm(SentFrameLine(Send_Str));
    m_deliveries.commandSent(current, m_pickedUnit);
    int mode = -1;
    if (const auto parsed = Parse_Command_Str(Send_Str.trimmed()))
        for (int button = 0; button < ALARM_COMMAND_COUNT; ++button)
            if (AlarmCommands()[size_t(button)].storedText == parsed->payload)
                mode = button;
    emit commandSent(slot, current, m_pickedUnit, mode, QString());
}

bool ServerEngine::sendCommand(int slot, int unit, int mode, const QString& origin)
{
    const quint64 connection = m_table.connectionId(slot);
    if (connection == 0 || unit < 1 || unit > ALARM_UNIT_COUNT || mode < 0 ||
        mode >= ALARM_COMMAND_COUNT)
        return false;
    const QString text = Make_Command_Str(QString::number(unit), mode);
    if (!SendFrame(m_table.Winsock_Svr(slot), text))
        return false;
    reportAlarm(SentFrameLine(text) + ServerTexts::CommandOriginSuffix(origin));
    m_deliveries.commandSent(connection, unit);
    emit commandSent(slot, connection, unit, mode, origin);
    return true;
}

void ServerEngine::reportRefusedCommand(const QString& line)
{
    qCWarning(lcServerAlarm).noquote() << line;
    emit logLine(line);
}

void ServerEngine::DeliveryFrameReceived(int slot, quint64 connection, const QByteArray& frame)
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

void ServerEngine::ConnectionEnded(int /*slot*/, quint64 connection)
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

bool ServerEngine::CloseRequest()
{
    const MessageBoxes::Answer answer =
        MessageBoxes::show(ServerTexts::CLOSE_QUESTION, ServerTexts::CLOSE_TITLE,
                           MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo);
    if (answer != MessageBoxes::Answer::Yes)
        return false;
    m_table.CloseAll();
    return true;
}

void ServerEngine::reportLink(const QString& line)
{
    qCInfo(lcServerLink).noquote() << line;
    emit logLine(line);
}

void ServerEngine::reportAlarm(const QString& line)
{
    qCInfo(lcServerAlarm).noquote() << line;
    emit logLine(line);
}
