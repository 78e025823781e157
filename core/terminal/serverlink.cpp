#include "terminal/serverlink.h"

#include "healthreport.h"
#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "linktlstexts.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "socketoptions.h"
#include "straightwrite.h"
#include "terminal/pinger.h"
#include "terminal/serialport.h"
#include "terminal/serialportmanager.h"
#include "terminal/terminaltexts.h"

#include <QHostAddress>
#include <QSslCipher>
#include <array>
#include <utility>

using namespace TerminalTexts;

namespace {
constexpr quint16 LOWEST_PORT = 1;
constexpr quint16 HIGHEST_PORT = 65535;
// A command frame's serial frame follows FA 01 and the unit byte.
constexpr qsizetype PAYLOAD_AT = 3;

} // namespace

ServerLink::ServerLink(SerialPortManager& rows, Pinger& pinger, QObject* parent)
    : QObject(parent), m_rows(rows), m_pinger(pinger), m_health(rows)
{
    m_netConnect.setObjectName(QStringLiteral("Tmr_Net_Connect"));
    m_netConnect.setInterval(NET_CONNECT_INTERVAL);
    connect(&m_netConnect, &QTimer::timeout, this, &ServerLink::Tmr_Net_Connect_Timer);
    connect(&m_log, &LogReporter::paneLine, this, &ServerLink::logLine);

    makeSocket(false);

    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        auto watch = std::make_unique<DeliveryWatch>(unit);
        connect(watch.get(), &DeliveryWatch::concluded, this, &ServerLink::Watch_Concluded);
        // The reports of commands that end together go out in one write.
        connect(watch.get(), &DeliveryWatch::concludingTogether, this, [this](bool starting) {
            m_holdReports = starting;
            if (!starting)
                sendHeldReports();
        });
        m_watches[size_t(unit - 1)] = std::move(watch);
    }
    connect(&m_rows, &SerialPortManager::bytesRead, this, &ServerLink::MSComm_BytesRead);
    connect(&m_rows, &SerialPortManager::portLost, this, &ServerLink::MSComm_PortLost);
    connect(&m_health, &HealthReporter::report, this, &ServerLink::Net_Health_Send);
}

ServerLink::~ServerLink()
{
    // A socket destroyed while connected would report its close to a half-destroyed link.
    closeSocket();
}

void ServerLink::makeSocket(bool tls)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
    if (tls)
        m_socket = std::make_unique<QSslSocket>();
    else
        m_socket = std::make_unique<QTcpSocket>();
    m_socket->setObjectName(QStringLiteral("Winsock_Svr"));
    // A flood waits in the kernel and the sender, not in this process.
    m_socket->setReadBufferSize(LinkFrame::READ_BUFFER_BYTES);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &ServerLink::Winsock_Svr_DataArrival);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &ServerLink::socketErrorOccurred);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &ServerLink::socketDisconnected);
    connect(m_socket.get(), &QTcpSocket::connected, this, &ServerLink::socketConnected);
    if (QSslSocket* socket = tlsSocket()) {
        connect(socket, &QSslSocket::encrypted, this, &ServerLink::socketEncrypted);
        connect(socket, &QSslSocket::sslErrors, this, &ServerLink::socketSslErrors);
    }
}

void ServerLink::setServerAddress(const QString& address)
{
    m_address = address;
}

void ServerLink::setTls(LinkTls tls)
{
    m_tls = std::move(tls);
    if (m_tls.isUsable())
        qCInfo(lcTerminalLink).noquote() << LinkTlsTexts::OwnCertificateDetail(
            LinkTls::certificateName(m_tls.localCertificate()));
    else if (m_tls.isRequested())
        qCWarning(lcTerminalLink).noquote() << LinkTlsTexts::UnusableDetail(m_tls.error());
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
    emit trayStateChanged(TrayState::Running);
    m_log.report(LOG_CONNECTING + m_address + LOG_TRYING_TAIL);
}

void ServerLink::switchOff()
{
    closeSocket();
    m_netConnect.stop();
    setStep(0, false);
    m_log.report(LOG_STOPPED);
    m_on = false;
    emit changed();
    emit trayStateChanged(TrayState::Idle);
    m_rows.stopComRound();
    m_rows.closeAll();
    m_health.portsClosed();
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
        if (std::exchange(m_pingFailureNoted, false))
            qCInfo(lcTerminalLink).noquote() << PingAgainDetail(m_address);
        m_log.report(LOG_PEER + m_address + LOG_PEER_OK);
        return;
    }
    // No connection is tried before the host answers; a firewall that drops ICMP echo looks
    // exactly like a server that is off, so say it once.
    if (!std::exchange(m_pingFailureNoted, true))
        qCWarning(lcTerminalLink).noquote() << PingFailureDetail(m_address, m_portText.trimmed());
    m_log.report(LOG_PEER + m_address + LOG_PEER_DOWN);
    setStep(0, m_stepShown);
}

void ServerLink::connectToServer()
{
    m_log.report(LOG_OPENING + addressAndPort() + LOG_OPENING_TAIL);
    closeSocket();
    // Bytes kept from the last connection belong to no frame of the new one.
    m_framer.reset();
    const double port = LeadingWholeNumber(m_portText);
    const QHostAddress host(m_address);
    if (port < LOWEST_PORT || port > HIGHEST_PORT || host.isNull()) {
        closeSocket();
        m_log.report(LOG_OPEN_FAILED + addressAndPort() + LOG_OPEN_FAILED_TAIL);
        setStep(0, m_stepShown);
        return;
    }
    if (m_tls.isRequested() != (tlsSocket() != nullptr))
        makeSocket(m_tls.isRequested());
    if (!m_tls.isRequested()) {
        m_socket->connectToHost(host, quint16(port));
        return;
    }
    // Never plain instead: a terminal set up for TLS talks to the site's server or to no one.
    if (!m_tls.isUsable()) {
        m_log.report(LinkTlsTexts::TlsUnusableLine(m_tls.error()));
        setStep(0, m_stepShown);
        return;
    }
    QSslSocket& socket = *tlsSocket();
    m_tls.apply(socket);
    m_tlsCauseShown = false;
    // The server's certificate must name the address the terminal was given.
    socket.connectToHostEncrypted(host.toString(), quint16(port), host.toString());
}

void ServerLink::announce()
{
    // A lost SYN costs a retransmission: the announcement goes out once the connection is up.
    if (m_socket->state() == QAbstractSocket::HostLookupState ||
        m_socket->state() == QAbstractSocket::ConnectingState) {
        m_announceWhenUp = true;
        m_netConnect.stop();
        setStep(0, false);
        qCInfo(lcTerminalLink).noquote() << StillConnectingDetail(addressAndPort());
        return;
    }
    m_announceWhenUp = false;
    std::array<bool, ALARM_UNIT_COUNT> ticks{};
    for (int row = 0; row < ALARM_UNIT_COUNT; ++row)
        ticks[size_t(row)] = m_rows.row(row).ticked;
    Net_Data_Send_Ok(Make_Announce_Str(ticks));
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_health.announced();
    m_netConnect.stop();
    setStep(0, false);
    // Already running after a reconnection: its five-second round goes on undisturbed.
    if (!m_rows.Tmr_Com_Round().isActive())
        m_rows.startComRound();
}

void ServerLink::Net_Data_Send_Ok(const QString& sendStr)
{
    if (SendFrame(m_socket.get(), sendStr))
        m_log.report(SentFrameLine(sendStr));
    else
        qCWarning(lcTerminalLink).noquote() << NotSentDetail(sendStr);
}

void ServerLink::closeSocket()
{
    m_readLater.cancel();
    m_announceWhenUp = false;
    if (!m_endpoints.isEmpty())
        qCInfo(lcTerminalLink).noquote() << ClosedByTerminalDetail(m_endpoints);
    m_endpoints.clear();
    m_serverCertificate.clear();
    m_heldReports.clear();
    CloseQuietly(m_socket.get());
    m_health.connectionEnded();
    for (const auto& watch : m_watches) {
        if (watch->watching())
            qCInfo(lcTerminalLink).noquote() << WatchEndedDetail(watch->unit());
        watch->cancel();
    }
}

void ServerLink::Net_Report_Send(int unit, DeliveryOutcome outcome, quint16 sequence)
{
    const QByteArray frame = DeliveryReport::MakeSequencedFrame(unit, outcome, sequence);
    if (frame.isEmpty())
        return;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qCInfo(lcTerminalLink).noquote() << ReportNotSentDetail(PMakeBinToStr(frame));
        return;
    }
    // A server that sends but never reads must not make the terminal buffer without end.
    if (m_socket->bytesToWrite() + m_heldReports.size() + frame.size() > REPORT_BACKLOG) {
        if (m_reportsDropped++ == 0)
            qCWarning(lcTerminalLink).noquote()
                << ReportsDroppedFromDetail(PMakeBinToStr(frame), m_endpoints);
        return;
    }
    if (m_reportsDropped > 0) {
        qCWarning(lcTerminalLink).noquote() << ReportsDroppedDetail(m_reportsDropped);
        m_reportsDropped = 0;
    }
    m_heldReports.append(frame);
    // On the wire now, apart from whatever is written next.
    if (!m_holdReports)
        sendHeldReports();
    qCDebug(lcTerminalLink).noquote() << ReportSentDetail(PMakeBinToStr(frame), unit, outcome);
}

void ServerLink::sendHeldReports()
{
    const QByteArray bytes = std::exchange(m_heldReports, QByteArray());
    if (bytes.isEmpty())
        return;
    // Straight to the descriptor only on plain TCP: bytes of an encrypted link must go through
    // its socket.
    const int fd = speaksPlain() ? int(m_socket->socketDescriptor()) : -1;
    StraightWrite::Write(*m_socket, fd, StraightWrite::Descriptor::Socket, bytes);
}

void ServerLink::Net_Health_Send(int unit, UnitHealth health)
{
    const QByteArray frame = HealthReport::MakeFrame(unit, health);
    if (frame.isEmpty())
        return;
    const QString text = PMakeBinToStr(frame);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qCInfo(lcTerminalLink).noquote() << HealthNotSentDetail(text);
        return;
    }
    if (m_socket->bytesToWrite() + frame.size() > REPORT_BACKLOG) {
        qCWarning(lcTerminalLink).noquote() << HealthDroppedDetail(text, m_endpoints);
        return;
    }
    m_socket->write(frame);
    m_socket->flush();
    qCInfo(lcTerminalLink).noquote() << HealthSentDetail(text, unit, health);
}

void ServerLink::Watch_Concluded(int unit, DeliveryOutcome outcome, quint16 sequence)
{
    // A unit that stops confirming is a fault: warned once, noted once when it answers again.
    bool& failing = m_unitFailing[size_t(unit - 1)];
    const QString port = m_rows.row(unit - 1).portText;
    if (outcome == DeliveryOutcome::Confirmed) {
        if (std::exchange(failing, false))
            qCInfo(lcTerminalLink).noquote() << UnitConfirmsAgainDetail(unit, port);
    } else if (!std::exchange(failing, true)) {
        qCWarning(lcTerminalLink).noquote()
            << UnitNotConfirmingDetail(unit, port, outcome == DeliveryOutcome::NoAnswer);
    }
    Net_Report_Send(unit, outcome, sequence);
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
    const QString endpoints = m_endpoints.isEmpty() ? PeerDetail(addressAndPort()) : m_endpoints;
    m_endpoints.clear();
    qCWarning(lcTerminalLink).noquote() << SocketErrorDetail(endpoints, m_socket->errorString());
    m_serverCertificate.clear();
    if (m_socket->error() == QAbstractSocket::SslHandshakeFailedError && !m_tlsCauseShown)
        m_log.report(LinkTlsTexts::ServerRefusedLine(addressAndPort(), m_socket->errorString()));
    restartSequence(LOG_SERVER + addressAndPort() + LOG_SERVER_ERROR);
}

void ServerLink::Winsock_Svr_Close()
{
    qCInfo(lcTerminalLink).noquote() << ClosedByServerDetail(m_endpoints);
    m_endpoints.clear();
    m_serverCertificate.clear();
    restartSequence(LOG_SERVER + addressAndPort() + LOG_SERVER_CLOSED);
}

void ServerLink::restartSequence(const QString& firstLine)
{
    m_health.connectionEnded();
    m_log.report(firstLine);
    setStep(0, true);
    // A running sequence keeps its rhythm.
    if (!m_netConnect.isActive())
        m_netConnect.start();
    m_log.report(LOG_RECONNECTING + m_address + LOG_TRYING_TAIL);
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
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        Winsock_Svr_Close();
}

void ServerLink::socketConnected()
{
    m_reportsDropped = 0;
    // The server numbers the commands of each connection from 0, as the terminal does.
    m_nextCommand = 0;
    ConfigureLinkSocket(m_socket.get());
    // Kept: the socket forgets both ends before it reports a close.
    m_endpoints = EndpointsDetail(m_socket->localAddress().toString(), m_socket->localPort(),
                                  m_socket->peerAddress().toString(), m_socket->peerPort());
    qCInfo(lcTerminalLink).noquote() << ConnectedDetail(m_endpoints);
    if (m_announceWhenUp)
        announce();
}

void ServerLink::socketEncrypted()
{
    const QSslSocket& socket = *tlsSocket();
    const QSslCertificate server = socket.peerCertificate();
    m_serverCertificate = LinkTls::certificateName(server);
    qCInfo(lcTerminalLink).noquote()
        << LinkTlsTexts::ServerSessionDetail(
               socket.sessionProtocol() == QSsl::TlsV1_3, socket.sessionCipher().name(),
               m_serverCertificate,
               server.issuerInfo(QSslCertificate::CommonName).join(QLatin1Char(',')))
        << m_endpoints;
    m_log.report(LinkTlsTexts::ServerSecuredLine(addressAndPort(), m_serverCertificate));
    emit changed();
}

void ServerLink::socketSslErrors(const QList<QSslError>& errors)
{
    // None is ignored: the handshake fails, and the error that follows restarts the sequence.
    const QString cause = LinkTls::describe(errors);
    qCWarning(lcTerminalLink).noquote()
        << LinkTlsTexts::ServerCertificateRefusedDetail(m_endpoints, cause);
    m_tlsCauseShown = true;
    m_log.report(LinkTlsTexts::ServerRefusedLine(addressAndPort(), cause));
}

void ServerLink::Winsock_Svr_DataArrival()
{
    m_readLater.cancel();
    // One chunk per event, so that a flood never keeps timers and other sockets waiting.
    const QByteArray bytes = m_socket->read(LinkFrame::READ_CHUNK_BYTES);
    if (!bytes.isEmpty())
        forward(m_framer.feed(bytes));
    if (m_socket->bytesAvailable() > 0)
        m_readLater.queue(this, [this] { Winsock_Svr_DataArrival(); });
}

void ServerLink::forward(const QByteArrayList& commands)
{
    struct Forwarding
    {
        QByteArray command;
        int unit = 0; // 0: no unit of this terminal
        bool written = false;
        quint16 sequence = 0; // its number on the connection: every command frame counts
        bool logged = false;  // its received line is in the lasting log already
    };
    QList<Forwarding> done;
    done.reserve(commands.size());
    // The units first: every frame is on its line before anything is logged or shown.
    for (const QByteArray& command : commands) {
        Forwarding f{command, CommandUnit(command), false, m_nextCommand++};
        // A frame that goes nowhere costs no unit any time: its received line goes first, so
        // that the lasting log reads received, not written, reported, in that order.
        const SerialPort* port = f.unit != 0 ? m_rows.MSComm(f.unit - 1) : nullptr;
        if (!port || !port->isOpen()) {
            qCInfo(lcTerminalLink).noquote() << ReceivedCommandLine(PMakeBinToStr(command));
            f.logged = true;
        }
        if (f.unit != 0)
            f.written = m_rows.writeBytes(f.unit - 1, QByteArrayView(command).sliced(PAYLOAD_AT),
                                          SerialPortManager::Flush::Later);
        done.append(f);
    }
    m_rows.flushPending();
    // Then the watches over the answers, and the reports that need none; each command waits for
    // its own answer, in the order of the writes.
    m_holdReports = true;
    for (const Forwarding& f : done) {
        if (f.unit == 0)
            continue;
        if (f.written)
            m_watches[size_t(f.unit - 1)]->start(f.sequence);
        else
            Net_Report_Send(f.unit, DeliveryOutcome::NotWritten, f.sequence);
    }
    m_holdReports = false;
    sendHeldReports();
    // One line per command at info in the lasting log: the forwarding, or the command when it
    // names no unit of this terminal; the rest at debug. The pane shows every line.
    for (const Forwarding& f : done) {
        // The hex text is made here, for the lines only.
        const QString command = PMakeBinToStr(f.command);
        // Once per command: the forwarding line below; the received line is a detail then.
        if (f.logged)
            emit logLine(ReceivedCommandLine(command));
        else if (f.unit != 0)
            m_log.reportDetail(ReceivedCommandLine(command));
        else
            m_log.report(ReceivedCommandLine(command));
        if (f.unit == 0)
            continue;
        const QString payload = command.mid(PAYLOAD_AT * LinkFrame::BYTE_DIGITS);
        m_rows.setSendText(payload);
        const QString line = LOG_FORWARD + QString::number(f.unit) + LOG_FORWARD_PORT +
                             m_rows.row(f.unit - 1).portText + LOG_FORWARD_DATA + payload +
                             BRACKET_CLOSE;
        // The pane shows it always; the lasting log only for bytes that went out.
        if (f.written)
            m_log.report(line);
        else
            emit logLine(line);
    }
}
