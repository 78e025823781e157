#include "serverlink.h"

#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "pinger.h"
#include "serialportmanager.h"
#include "socketoptions.h"
#include "terminaltexts.h"

#include <QHostAddress>
#include <array>
#include <cerrno>
#include <sys/socket.h>
#include <utility>

using namespace TerminalTexts;

namespace {
constexpr quint16 LOWEST_PORT = 1;
constexpr quint16 HIGHEST_PORT = 65535;

QString ReportDetail(int unit, DeliveryOutcome outcome)
{
    QString what;
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        what = QStringLiteral("confirmed");
        break;
    case DeliveryOutcome::NoAnswer:
        what = QStringLiteral("no answer");
        break;
    case DeliveryOutcome::WrongAnswer:
        what = QStringLiteral("wrong answer");
        break;
    case DeliveryOutcome::NotWritten:
        what = QStringLiteral("not written, port closed");
        break;
    }
    return QStringLiteral("unit %1 %2").arg(unit).arg(what);
}
} // namespace

ServerLink::ServerLink(SerialPortManager& rows, Pinger& pinger, QObject* parent)
    : QObject(parent), m_rows(rows), m_pinger(pinger)
{
    m_netConnect.setObjectName(QStringLiteral("Tmr_Net_Connect"));
    m_netConnect.setInterval(NET_CONNECT_INTERVAL);
    connect(&m_netConnect, &QTimer::timeout, this, &ServerLink::Tmr_Net_Connect_Timer);

    m_socket.setObjectName(QStringLiteral("Winsock_Svr"));
    // A flood waits in the kernel and the sender, not in this process.
    m_socket.setReadBufferSize(READ_BUFFER);
    connect(&m_socket, &QTcpSocket::readyRead, this, &ServerLink::Winsock_Svr_DataArrival);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &ServerLink::socketErrorOccurred);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ServerLink::socketDisconnected);
    connect(&m_socket, &QTcpSocket::connected, this, &ServerLink::socketConnected);

    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        auto watch = std::make_unique<DeliveryWatch>(unit);
        connect(watch.get(), &DeliveryWatch::concluded, this, &ServerLink::Watch_Concluded);
        m_watches[size_t(unit - 1)] = std::move(watch);
    }
    connect(&m_rows, &SerialPortManager::bytesRead, this, &ServerLink::MSComm_BytesRead);
    connect(&m_rows, &SerialPortManager::portLost, this, &ServerLink::MSComm_PortLost);
}

ServerLink::~ServerLink()
{
    // A socket destroyed while connected would report its close to a half-destroyed link.
    CloseSocket();
}

void ServerLink::log(const QString& line, bool detail)
{
    if (detail)
        qCDebug(lcTerminalLink).noquote() << line;
    else
        qCInfo(lcTerminalLink).noquote() << line;
    emit logLine(line);
}

void ServerLink::setServerAddress(const QString& address)
{
    m_address = address;
}

void ServerLink::setServerPort(const QString& portText)
{
    m_portText = portText;
}

QString ServerLink::addressAndPort() const
{
    return m_address + ADDRESS_PORT_SEPARATOR + m_portText;
}

void ServerLink::setStep(int step, bool shown)
{
    if (m_step == step && m_stepShown == shown)
        return;
    m_step = step;
    m_stepShown = shown;
    emit changed();
}

void ServerLink::Cmd_NIC_Connect_Click()
{
    if (m_on)
        switchOff();
    else
        switchOn();
}

void ServerLink::switchOn()
{
    if (!m_rows.Check_Com_Num()) {
        qCWarning(lcTerminalLink).noquote() << NO_ROWS_TITLE << NO_ROWS;
        MessageBoxes::show(NO_ROWS, NO_ROWS_TITLE, MessageBoxes::Icon::Stop);
        return;
    }
    m_on = true;
    m_step = 0;
    m_stepShown = true;
    m_netConnect.start();
    emit changed();
    log(LOG_CONNECTING + m_address + LOG_TRYING_TAIL);
}

void ServerLink::switchOff()
{
    CloseSocket();
    m_netConnect.stop();
    setStep(0, false);
    log(LOG_STOPPED);
    m_on = false;
    emit changed();
    m_rows.StopComRound();
    m_rows.CloseAllPorts();
}

void ServerLink::Tmr_Net_Connect_Timer()
{
    setStep(qMin(m_step + 1, STEP_COUNTER_MAX), m_stepShown);
    switch (m_step) {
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
    if (m_pinger.PingHost(m_address, PING_PAYLOAD)) {
        log(LOG_PEER + m_address + LOG_PEER_OK);
        return;
    }
    log(LOG_PEER + m_address + LOG_PEER_DOWN);
    setStep(0, m_stepShown);
}

void ServerLink::connectToServer()
{
    log(LOG_OPENING + addressAndPort() + LOG_OPENING_TAIL);
    CloseSocket();
    // Bytes kept from the last connection belong to no frame of the new one.
    m_framer.reset();
    const double port = LeadingWholeNumber(m_portText);
    const QHostAddress host(m_address);
    if (port < LOWEST_PORT || port > HIGHEST_PORT || host.isNull()) {
        CloseSocket();
        log(LOG_OPEN_FAILED + addressAndPort() + LOG_OPEN_FAILED_TAIL);
        setStep(0, m_stepShown);
        return;
    }
    m_socket.connectToHost(host, quint16(port));
}

void ServerLink::announce()
{
    std::array<bool, ALARM_UNIT_COUNT> ticks{};
    for (int row = 0; row < ALARM_UNIT_COUNT; ++row)
        ticks[size_t(row)] = m_rows.row(row).ticked;
    Net_Data_Send_Ok(Make_Announce_Str(ticks));
    m_netConnect.stop();
    setStep(0, false);
    // Already running after a reconnection: its five-second round goes on undisturbed.
    if (!m_rows.Tmr_Com_Round().isActive())
        m_rows.StartComRound();
}

void ServerLink::Net_Data_Send_Ok(const QString& sendStr)
{
    if (SendFrame(&m_socket, sendStr))
        log(SentFrameLine(sendStr));
    else
        qCWarning(lcTerminalLink).noquote() << "not sent, no connection:" << sendStr;
}

void ServerLink::CloseSocket()
{
    m_readLater.cancel();
    if (!m_endpoints.isEmpty())
        qCInfo(lcTerminalLink).noquote() << "connection closed by the terminal," << m_endpoints;
    m_endpoints.clear();
    m_heldReports.clear();
    CloseQuietly(&m_socket);
    for (const auto& watch : m_watches) {
        if (watch->watching())
            qCInfo(lcTerminalLink).noquote()
                << "unit" << watch->unit() << "watch ended with the connection, no report";
        watch->cancel();
    }
}

void ServerLink::Net_Report_Send(int unit, DeliveryOutcome outcome)
{
    const QByteArray frame = DeliveryReport::MakeFrame(unit, outcome);
    if (frame.isEmpty())
        return;
    const QString text = PMakeBinToStr(frame);
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        qCInfo(lcTerminalLink).noquote() << "report" << text << "not sent, no connection";
        return;
    }
    // A server that sends but never reads must not make the terminal buffer without end.
    if (m_socket.bytesToWrite() + m_heldReports.size() + frame.size() > REPORT_BACKLOG) {
        if (m_reportsDropped++ == 0)
            qCWarning(lcTerminalLink).noquote()
                << "the server reads nothing back: reports dropped from" << text << "on,"
                << m_endpoints;
        return;
    }
    if (m_reportsDropped > 0) {
        qCWarning(lcTerminalLink).noquote()
            << m_reportsDropped << "reports dropped while the server read nothing";
        m_reportsDropped = 0;
    }
    m_heldReports.append(frame);
    // On the wire now, apart from whatever is written next.
    if (!m_holdReports)
        sendHeldReports();
    qCDebug(lcTerminalLink).noquote() << "report" << text << "sent:" << ReportDetail(unit, outcome);
}

void ServerLink::sendHeldReports()
{
    const QByteArray bytes = std::exchange(m_heldReports, QByteArray());
    if (bytes.isEmpty())
        return;
    qsizetype done = 0;
    // Straight to the non-blocking descriptor: the socket's buffer would cost a round of its
    // write notifier. Only when the socket holds nothing unsent, so the order stays, and only on
    // plain TCP: bytes of an encrypted link must go through its socket.
    const int fd = int(m_socket.socketDescriptor());
    if (m_socket.bytesToWrite() == 0 && fd >= 0) {
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // full, or an error the socket reports when it tries the rest
        }
    }
    if (done == bytes.size())
        return;
    // The socket writes the rest once the connection takes more.
    m_socket.write(bytes.constData() + done, bytes.size() - done);
}

void ServerLink::Watch_Concluded(int unit, DeliveryOutcome outcome)
{
    Net_Report_Send(unit, outcome);
}

void ServerLink::MSComm_BytesRead(int row, const QByteArray& bytes)
{
    if (row >= 0 && row < ALARM_UNIT_COUNT)
        m_watches[size_t(row)]->feed(bytes);
}

void ServerLink::MSComm_PortLost(int row)
{
    if (row >= 0 && row < ALARM_UNIT_COUNT)
        m_watches[size_t(row)]->finish();
}

void ServerLink::Winsock_Svr_Error()
{
    // Before a connection the only address known is the one being connected to.
    const QString endpoints =
        m_endpoints.isEmpty() ? QStringLiteral("peer ") + addressAndPort() : m_endpoints;
    m_endpoints.clear();
    qCWarning(lcTerminalLink).noquote()
        << "socket error," << endpoints + QLatin1Char(':') << m_socket.errorString();
    restartSequence(LOG_SERVER + addressAndPort() + LOG_SERVER_ERROR);
}

void ServerLink::Winsock_Svr_Close()
{
    qCInfo(lcTerminalLink).noquote() << "connection closed by the server," << m_endpoints;
    m_endpoints.clear();
    restartSequence(LOG_SERVER + addressAndPort() + LOG_SERVER_CLOSED);
}

void ServerLink::restartSequence(const QString& firstLine)
{
    log(firstLine);
    setStep(0, true);
    // A running sequence keeps its rhythm.
    if (!m_netConnect.isActive())
        m_netConnect.start();
    log(LOG_RECONNECTING + m_address + LOG_TRYING_TAIL);
}

void ServerLink::socketErrorOccurred(QAbstractSocket::SocketError error)
{
    // The server's orderly close is reported by disconnected() right after.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    Winsock_Svr_Error();
}

void ServerLink::socketDisconnected()
{
    // Any other end of a connection has been reported as its error already.
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError)
        Winsock_Svr_Close();
}

void ServerLink::socketConnected()
{
    m_reportsDropped = 0;
    ConfigureLinkSocket(&m_socket);
    // Kept: the socket forgets both ends before it reports a close.
    m_endpoints = QStringLiteral("local %1:%2, peer %3:%4")
                      .arg(m_socket.localAddress().toString())
                      .arg(m_socket.localPort())
                      .arg(m_socket.peerAddress().toString())
                      .arg(m_socket.peerPort());
    qCInfo(lcTerminalLink).noquote() << "connected," << m_endpoints;
}

void ServerLink::Winsock_Svr_DataArrival()
{
    m_readLater.cancel();
    // One chunk per event, so that a flood never keeps timers and other sockets waiting.
    const QByteArray bytes = m_socket.read(READ_CHUNK);
    if (!bytes.isEmpty())
        forward(m_framer.feed(PMakeBinToStr(bytes)));
    if (m_socket.bytesAvailable() > 0)
        m_readLater.queue(this, [this] { Winsock_Svr_DataArrival(); });
}

void ServerLink::forward(const QStringList& commands)
{
    struct Forwarding
    {
        QString command;
        int unit = 0; // 0: no unit of this terminal
        QString payload;
        bool written = false;
    };
    QList<Forwarding> done;
    done.reserve(commands.size());
    // The units first: every frame is on its line before anything is logged or shown.
    for (const QString& command : commands) {
        Forwarding f{command, 0, QString()};
        const std::optional<ParsedCommand> parsed = Parse_Command_Str(command);
        if (parsed && parsed->unit >= 1 && parsed->unit <= ALARM_UNIT_COUNT) {
            f.unit = parsed->unit;
            f.payload = parsed->payload;
            f.written =
                m_rows.Comm_Data_Send(f.unit - 1, f.payload, SerialPortManager::Flush::Later);
        }
        done.append(f);
    }
    m_rows.FlushPending();
    // Then the watches over the answers, and the reports that need none; a new command concludes
    // the watch over the one before.
    m_holdReports = true;
    for (const Forwarding& f : done) {
        if (f.unit == 0)
            continue;
        if (f.written)
            m_watches[size_t(f.unit - 1)]->start();
        else
            Net_Report_Send(f.unit, DeliveryOutcome::NotWritten);
    }
    m_holdReports = false;
    sendHeldReports();
    // One line per command at info in the lasting log: the forwarding, or the command when it
    // names no unit of this terminal; the rest at debug. The pane shows every line.
    for (const Forwarding& f : done) {
        log(ReceivedCommandLine(f.command), f.unit != 0);
        if (f.unit == 0)
            continue;
        m_rows.setSendText(f.payload);
        emit payloadForwarded(f.payload);
        log(LOG_FORWARD + QString::number(f.unit) + LOG_FORWARD_PORT +
            m_rows.row(f.unit - 1).portText + LOG_FORWARD_DATA + f.payload + BRACKET_CLOSE);
    }
}
