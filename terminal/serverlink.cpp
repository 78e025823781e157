/*
 * Runs the terminal's TCP link to the server and passes the commands it receives to the serial
 * rows. A one-second timer advances the progress bar, whose value is also the state of the
 * sequence: 1 pings, 2 connects, 3 announces the ticked rows and stops the timer. A socket error
 * or a close by the server sets the value back to 0 and runs the sequence again. Arriving bytes go
 * through the framer to forward(), one complete command at a time. Whether the link is on is held
 * in the connect button's caption.
 */
#include "serverlink.h"

#include "activitylog.h"
#include "hexcodec.h"
#include "ipbox.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "messageboxes.h"
#include "pinger.h"
#include "serialportmanager.h"
#include "socketoptions.h"
#include "terminaltexts.h"
#include "trayicon.h"
#include "xp_progressbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

using namespace TerminalTexts;

namespace {
constexpr int TRAY_IDLE = 1;
constexpr int TRAY_RUNNING = 2;
constexpr quint16 LOWEST_PORT = 1;
constexpr quint16 HIGHEST_PORT = 65535;

// Positions inside the panel, in pixels, below its 23-pixel caption band.
const QRect SERVER_IP_LABEL_RECT(12, 36, 88, 21);
const QRect SERVER_IP_RECT(104, 35, 148, 23);
const QRect SERVER_PORT_LABEL_RECT(12, 68, 88, 21);
const QRect SERVER_PORT_RECT(104, 67, 72, 23);
const QRect CONNECT_RECT(264, 35, 89, 33);
const QRect PROGRESS_RECT(12, 104, 341, 17);
} // namespace

ServerLink::ServerLink(QWidget* panel, SerialPortManager& rows, QLineEdit* txtSend,
                       ActivityLog& log, Pinger& pinger, TrayIcon& tray, QObject* parent)
    : QObject(parent), m_rows(rows), m_txtSend(txtSend), m_log(log), m_pinger(pinger), m_tray(tray)
{
    m_serverIpLabel = new QLabel(SERVER_IP_LABEL, panel);
    m_serverIpLabel->setGeometry(SERVER_IP_LABEL_RECT);
    m_serverIp = new ipBox(panel);
    m_serverIp->setObjectName(QStringLiteral("Server_IP"));
    m_serverIp->setGeometry(SERVER_IP_RECT);

    m_serverPortLabel = new QLabel(SERVER_PORT_LABEL, panel);
    m_serverPortLabel->setGeometry(SERVER_PORT_LABEL_RECT);
    m_serverPort = new QLineEdit(panel);
    m_serverPort->setObjectName(QStringLiteral("Server_Port"));
    m_serverPort->setGeometry(SERVER_PORT_RECT);
    m_serverPort->setAlignment(Qt::AlignCenter);
    QFont bold = m_serverPort->font();
    bold.setBold(true);
    m_serverPort->setFont(bold);

    m_connect = new QPushButton(CONNECT_OFF, panel);
    m_connect->setObjectName(QStringLiteral("Cmd_NIC_Connect"));
    m_connect->setGeometry(CONNECT_RECT);
    connect(m_connect, &QPushButton::clicked, this, &ServerLink::Cmd_NIC_Connect_Click);

    m_progress = new Xp_ProgressBar(panel);
    m_progress->setObjectName(QStringLiteral("Pro_Net_Connnect"));
    m_progress->setGeometry(PROGRESS_RECT);
    // The highest step is 3 of 5, so the bar fills to three fifths at most before announce() hides
    // it.
    m_progress->setMax(STEP_COUNTER_MAX);
    m_progress->hide();

    m_netConnect.setObjectName(QStringLiteral("Tmr_Net_Connect"));
    // The first step runs one interval after the start, not at once.
    m_netConnect.setInterval(NET_CONNECT_INTERVAL);
    connect(&m_netConnect, &QTimer::timeout, this, &ServerLink::Tmr_Net_Connect_Timer);

    m_socket.setObjectName(QStringLiteral("Winsock_Svr"));
    connect(&m_socket, &QTcpSocket::readyRead, this, &ServerLink::Winsock_Svr_DataArrival);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &ServerLink::socketErrorOccurred);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ServerLink::socketDisconnected);
    connect(&m_socket, &QTcpSocket::connected, this, &ServerLink::socketConnected);
}

ServerLink::~ServerLink()
{
    // A socket destroyed while connected would report its close to a half-destroyed link.
    CloseSocket();
}

// Replaces the earlier list but locks nothing by itself: the new controls follow from the next
// switching on or off. QPointer turns null when a control is destroyed, so the list may outlive
// its widgets.
void ServerLink::setLockedWhileOn(const QList<QWidget*>& controls)
{
    m_lockedWhileOn.clear();
    for (QWidget* control : controls)
        m_lockedWhileOn.append(control);
}

QString ServerLink::address() const
{
    return m_serverIp->Address();
}

QString ServerLink::portText() const
{
    return m_serverPort->text();
}

QString ServerLink::addressAndPort() const
{
    return address() + ADDRESS_PORT_SEPARATOR + portText();
}

// The caption decides the direction, so only switchOn() and switchOff() may change it, and the two
// texts must differ.
void ServerLink::Cmd_NIC_Connect_Click()
{
    const QString caption = m_connect->text();
    if (caption == CONNECT_OFF)
        switchOn();
    else if (caption == CONNECT_ON)
        switchOff();
}

void ServerLink::switchOn()
{
    // Refused before anything has changed: the link stays off and the button can be clicked again.
    if (!m_rows.Check_Com_Num()) {
        MessageBoxes::show(NO_ROWS, NO_ROWS_TITLE, MessageBoxes::Icon::Stop);
        return;
    }
    m_connect->setText(CONNECT_ON);
    m_serverPort->setEnabled(false);
    // From 0 the first timeout counts to 1, the ping; any other start would skip a step.
    m_progress->setValue(0);
    m_progress->show();
    m_netConnect.start();
    m_log.AppendLogLine(LOG_CONNECTING + address() + LOG_TRYING_TAIL);
    setLockedControlsEnabled(false);
    m_rows.SetRowsEnabled(false);
    m_tray.SetTrayState(TRAY_RUNNING);
}

void ServerLink::switchOff()
{
    // This close must stay quiet: a close event would log a reconnection and restart the sequence
    // for a link that is being switched off.
    CloseSocket();
    m_netConnect.stop();
    m_progress->hide();
    m_progress->setValue(0);
    m_log.AppendLogLine(LOG_STOPPED);
    m_connect->setText(CONNECT_OFF);
    // The port may be corrected and saved once the link is off again.
    m_serverPort->setEnabled(true);
    setLockedControlsEnabled(true);
    m_rows.SetRowsEnabled(true);
    // The round goes on through lost connections, so it has to be ended here.
    m_rows.StopComRound();
    m_rows.CloseAllPorts();
    m_tray.SetTrayState(TRAY_IDLE);
}

// Switching off enables every listed control, whatever its state was before the link went on.
void ServerLink::setLockedControlsEnabled(bool enabled)
{
    for (const QPointer<QWidget>& control : m_lockedWhileOn) {
        if (control)
            control->setEnabled(enabled);
    }
}

// Counts first, then acts on the new value. A step that fails sets the value to 0, so the next
// tick gives 1 and pings again; a step that succeeds leaves it, so the next tick moves on.
void ServerLink::Tmr_Net_Connect_Timer()
{
    m_progress->setValue(m_progress->Value() + 1);
    switch (m_progress->Value()) {
    case STEP_PING:
        ping();
        break;
    case STEP_CONNECT:
        connectToServer();
        break;
    case STEP_ANNOUNCE:
        announce();
        break;
    default:
        break;
    }
}

void ServerLink::ping()
{
    const QString host = address();
    if (m_pinger.PingHost(host, PING_PAYLOAD)) {
        m_log.AppendLogLine(LOG_PEER + host + LOG_PEER_OK);
        return;
    }
    m_log.AppendLogLine(LOG_PEER + host + LOG_PEER_DOWN);
    // While the host does not answer, the value goes 0, 1, 0, 1 and no connection is tried.
    m_progress->setValue(0);
}

void ServerLink::connectToServer()
{
    m_log.AppendLogLine(LOG_OPENING + addressAndPort() + LOG_OPENING_TAIL);
    // connectToHost() needs an unconnected socket, so whatever is left of an earlier attempt goes
    // first.
    CloseSocket();
    // Bytes kept from the last connection belong to no frame of the new one.
    m_framer.reset();
    // Kept as a double until the range is checked: 70000 is refused here, whereas a direct cast to
    // quint16 would turn it into port 4464.
    const double port = LeadingWholeNumber(portText());
    // QHostAddress parses numeric addresses only and looks up no names; any other text gives a
    // null address, refused below.
    const QHostAddress host(address());
    if (port < LOWEST_PORT || port > HIGHEST_PORT || host.isNull()) {
        CloseSocket();
        m_log.AppendLogLine(LOG_OPEN_FAILED + addressAndPort() + LOG_OPEN_FAILED_TAIL);
        m_progress->setValue(0);
        return;
    }
    // Only starts the connection: the outcome arrives later through the socket's signals.
    m_socket.connectToHost(host, quint16(port));
}

void ServerLink::announce()
{
    std::array<bool, ALARM_UNIT_COUNT> ticks{};
    // Row 0 stands for unit 1, the same shift that forward() undoes.
    for (int row = 0; row < ALARM_UNIT_COUNT; ++row)
        ticks[size_t(row)] = m_rows.Chk_Com_Sel(row)->isChecked();
    Net_Data_Send_Ok(Make_Announce_Str(ticks));
    // The sequence ends here; only switchOn() or restartSequence() starts the timer again.
    m_netConnect.stop();
    m_progress->hide();
    m_progress->setValue(0);
    // Already running after a reconnection: its five-second round goes on undisturbed.
    if (!m_rows.Tmr_Com_Round().isActive())
        m_rows.StartComRound();
}

// A frame that SendFrame() did not send leaves no line in the log.
void ServerLink::Net_Data_Send_Ok(const QString& sendStr)
{
    if (SendFrame(&m_socket, sendStr))
        m_log.AppendLogLine(SentFrameLine(sendStr));
}

void ServerLink::CloseSocket()
{
    CloseQuietly(&m_socket);
}

void ServerLink::Winsock_Svr_Error()
{
    restartSequence(LOG_SERVER + addressAndPort() + LOG_SERVER_ERROR);
}

void ServerLink::Winsock_Svr_Close()
{
    restartSequence(LOG_SERVER + addressAndPort() + LOG_SERVER_CLOSED);
}

// After an announcement the timer is stopped and the bar hidden, so both are brought back. If a
// connection attempt fails in mid-sequence, the timer is still running and only the value drops,
// say from 2 to 0, so the next tick pings. The serial ports and their round are left alone.
void ServerLink::restartSequence(const QString& firstLine)
{
    m_log.AppendLogLine(firstLine);
    m_progress->setValue(0);
    m_progress->show();
    // A running sequence keeps its rhythm.
    if (!m_netConnect.isActive())
        m_netConnect.start();
    m_log.AppendLogLine(LOG_RECONNECTING + address() + LOG_TRYING_TAIL);
}

void ServerLink::socketErrorOccurred(QAbstractSocket::SocketError error)
{
    // The server's orderly close is reported by disconnected() right after.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    Winsock_Svr_Error();
}

// Together with the filter in socketErrorOccurred() this gives one restart per lost connection,
// not two.
void ServerLink::socketDisconnected()
{
    // Any other end of a connection has been reported as its error already.
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError)
        Winsock_Svr_Close();
}

// Done for every connection, since a reconnected socket has a new descriptor without the earlier
// options.
void ServerLink::socketConnected()
{
    ConfigureLinkSocket(&m_socket);
}

// TCP keeps no message borders: one arrival may hold part of a command or several. The framer
// keeps an unfinished rest for the next arrival and hands out complete commands only.
void ServerLink::Winsock_Svr_DataArrival()
{
    const QString arrival = PMakeBinToStr(m_socket.readAll());
    for (const QString& command : m_framer.feed(arrival))
        forward(command);
}

void ServerLink::forward(const QString& command)
{
    // Logged before the check, so a command that is then dropped still shows in the log.
    m_log.AppendLogLine(ReceivedCommandLine(command));
    const std::optional<ParsedCommand> parsed = Parse_Command_Str(command);
    if (!parsed || parsed->unit < 1 || parsed->unit > ALARM_UNIT_COUNT)
        return;
    // Units count from 1 and rows from 0: unit 3 goes to row 2. Units 0 and 9 were dropped above.
    const int row = parsed->unit - 1;
    // Fill the field before the calls below: the log line reads the payload back from it, and
    // Comm_Data_Send() is given only the row.
    m_txtSend->setText(parsed->payload);
    m_log.AppendLogLine(LOG_FORWARD + QString::number(parsed->unit) + LOG_FORWARD_PORT +
                        m_rows.Comb_Com_Num(row)->currentText() + LOG_FORWARD_DATA +
                        m_txtSend->text() + BRACKET_CLOSE);
    m_rows.Comm_Data_Send(row);
}
