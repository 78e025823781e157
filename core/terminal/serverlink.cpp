#include "terminal/serverlink.h"

#include "healthreport.h"
#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "linktlstexts.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "sharedtexts.h"
#include "socketoptions.h"
#include "straightwrite.h"
#include "terminal/pinger.h"
#include "terminal/serialport.h"
#include "terminal/serialportmanager.h"
#include "terminal/terminaltexts.h"

#include <QHostAddress>
#include <QSslCipher>
#include <algorithm>
#include <array>
#include <utility>

using namespace TerminalTexts;

namespace {
constexpr quint16 LOWEST_PORT = 1;
constexpr quint16 HIGHEST_PORT = 65535;
// A command frame's serial frame follows FA 01 and the unit byte.
constexpr qsizetype PAYLOAD_AT = 3;

// The line qCInfo(lcTerminalLink).noquote() << line gives the message handler, without a
// QDebug stream for every command.
void LinkInfo(const QString& line)
{
    const QLoggingCategory& category = lcTerminalLink();
    if (category.isInfoEnabled())
        qt_message_output(QtInfoMsg,
                          QMessageLogContext(nullptr, 0, nullptr, category.categoryName()), line);
}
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
        const int row = unit - 1;
        auto line = std::make_unique<UnitLine>(
            unit,
            [this, row](QByteArrayView serialFrame) {
                return m_rows.writeBytes(row, serialFrame,
                                         m_holdWrites ? SerialPortManager::Flush::Later
                                                      : SerialPortManager::Flush::Now);
            },
            &m_watchTimer);
        connect(line.get(), &UnitLine::concluded, this, &ServerLink::watchConcluded);
        connect(line.get(), &UnitLine::laterWritten, this, &ServerLink::lineLaterWritten);
        connect(line.get(), &UnitLine::laterNotWritten, this, &ServerLink::lineLaterNotWritten);
        connect(line.get(), &UnitLine::dropped, this, &ServerLink::lineDropped);
        // The reports of commands that end together go out in one write.
        connect(line.get(), &UnitLine::concludingTogether, this, &ServerLink::holdReports);
        m_lines[size_t(row)] = std::move(line);
    }
    // So do those of the units whose waits end in one wake-up.
    connect(&m_watchTimer, &WatchTimer::endingTogether, this, &ServerLink::holdReports);
    connect(&m_rows, &SerialPortManager::bytesRead, this, &ServerLink::msCommBytesRead);
    connect(&m_rows, &SerialPortManager::portLost, this, &ServerLink::msCommPortLost);
    connect(&m_health, &HealthReporter::report, this, &ServerLink::netHealthSend);
    m_namesLater.setSingleShot(true);
    m_namesLater.setInterval(NAMES_AFTER_ANNOUNCE);
    connect(&m_namesLater, &QTimer::timeout, this, &ServerLink::netNamesSend);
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
    m_tls.warnAtStart(lcTerminalLink);
}

void ServerLink::setServerPort(const QString& portText)
{
    m_portText = portText;
}

QString ServerLink::addressAndPort() const
{
    return AddressAndPort(m_address, m_portText);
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
        qCWarning(lcTerminalLink).noquote() << SharedTexts::BoxDetail(NO_ROWS_TITLE, NO_ROWS);
        MessageBoxes::show(NO_ROWS, NO_ROWS_TITLE, MessageBoxes::Icon::Stop);
        return;
    }
    m_on = true;
    m_step = 0;
    m_stepShown = true;
    m_netConnect.start();
    emit changed();
    emit trayStateChanged(TrayState::Running);
    m_log.report(ConnectingLine(m_address));
}

void ServerLink::switchOff()
{
    closeSocket();
    m_netConnect.stop();
    setStep(0, false);
    m_log.report(LOG_STOPPED);
    m_on = false;
    m_outage = false; // the next switch-on tells its first failure again
    m_quietTry = false;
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
        // A try that starts in an outage is told in the pane only (the first failure in full).
        m_quietTry = m_outage;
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
        sequenceLine(PeerAnswersLine(m_address));
        return;
    }
    // No connection is tried before the host answers; a firewall that drops ICMP echo looks
    // exactly like a server that is off, so say it once.
    tryFailed(PING_UNANSWERED_CAUSE);
    if (!std::exchange(m_pingFailureNoted, true))
        qCWarning(lcTerminalLink).noquote() << PingFailureDetail(m_address, m_portText.trimmed());
    sequenceLine(PeerSilentLine(m_address));
    setStep(0, m_stepShown);
}

void ServerLink::connectToServer()
{
    sequenceLine(OpeningLine(addressAndPort()));
    closeSocket();
    // Bytes kept from the last connection belong to no frame of the new one.
    m_framer.reset();
    const double port = LeadingWholeNumber(m_portText);
    const QHostAddress host(m_address);
    if (port < LOWEST_PORT || port > HIGHEST_PORT || host.isNull()) {
        closeSocket();
        const QString line = OpenFailedLine(addressAndPort());
        tryFailed(line);
        sequenceLine(line);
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
        tryFailed(m_tls.error());
        sequenceLine(LinkTlsTexts::TlsUnusableLine(m_tls.error()));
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
        if (!m_quietTry)
            qCInfo(lcTerminalLink).noquote() << StillConnectingDetail(addressAndPort());
        return;
    }
    m_announceWhenUp = false;
    std::array<bool, ALARM_UNIT_COUNT> ticks{};
    for (int row = 0; row < ALARM_UNIT_COUNT; ++row)
        ticks[size_t(row)] = m_rows.row(row).ticked;
    Net_Data_Send_Ok(Make_Announce_Str(ticks));
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_namesLater.start();
        m_health.announced();
    }
    m_netConnect.stop();
    setStep(0, false);
    // Already running after a reconnection: its five-second round goes on undisturbed.
    if (!m_rows.Tmr_Com_Round().isActive())
        m_rows.startComRound();
}

void ServerLink::netNamesSend()
{
    // A server that knows no names frame passes over it.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(NameFrame::Make(m_names));
    m_socket->flush();
    const int named = int(std::count_if(m_names.units.begin(), m_names.units.end(),
                                        [](const QString& unit) { return !unit.isEmpty(); }));
    qCInfo(lcTerminalLink).noquote() << NamesSentDetail(m_names.terminal, named);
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
    m_namesLater.stop();
    if (!m_endpoints.isEmpty())
        qCInfo(lcTerminalLink).noquote() << ClosedByTerminalDetail(m_endpoints);
    m_endpoints.clear();
    m_serverCertificate.clear();
    m_heldReports.clear();
    CloseQuietly(m_socket.get());
    m_health.connectionEnded();
    for (const auto& line : m_lines) {
        line->cancel();
        lineTakesAgain(line->unit());
    }
}

void ServerLink::netReportSend(int unit, DeliveryOutcome outcome, quint16 sequence, bool lineBusy)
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
    if (m_holdReports == 0)
        sendHeldReports();
    qCDebug(lcTerminalLink).noquote()
        << ReportSentDetail(PMakeBinToStr(frame), unit, outcome, lineBusy);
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

void ServerLink::holdReports(bool starting)
{
    if (starting)
        ++m_holdReports;
    else if (m_holdReports > 0 && --m_holdReports == 0)
        sendHeldReports();
}

void ServerLink::netHealthSend(int unit, UnitHealth health)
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

void ServerLink::watchConcluded(int unit, DeliveryOutcome outcome, quint16 sequence,
                                const QByteArray& command, const QByteArray& answer)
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
    netReportSend(unit, outcome, sequence);
    // The command's one line at info; the hex texts are made only when it is written.
    if (lcTerminalLink().isInfoEnabled())
        LinkInfo(CommandSettledDetail(unit, port, PMakeBinToStr(command.mid(PAYLOAD_AT)), outcome,
                                      PMakeBinToStr(answer)));
}

void ServerLink::lineDropped(int unit, quint16 /*sequence*/, const QByteArray& command,
                             bool written, const QByteArray& answer)
{
    const QString payload = PMakeBinToStr(command.mid(PAYLOAD_AT));
    if (!written) {
        logNotWritten(unit, payload, Unwritten::ConnectionEnded);
        return;
    }
    qCInfo(lcTerminalLink).noquote() << CommandDroppedDetail(unit, m_rows.row(unit - 1).portText,
                                                             payload, PMakeBinToStr(answer));
}

void ServerLink::logNotWritten(int unit, const QString& payload, Unwritten why)
{
    qCInfo(lcTerminalLink).noquote()
        << CommandNotWrittenDetail(unit, m_rows.row(unit - 1).portText, payload, why);
}

void ServerLink::lineLaterWritten(int unit, quint16 /*sequence*/, const QByteArray& command)
{
    lineTakesAgain(unit);
    if (detailsWanted())
        logWritten(unit, PMakeBinToStr(command));
}

void ServerLink::lineLaterNotWritten(int unit, quint16 sequence, const QByteArray& command,
                                     UnitLine::Took why)
{
    const bool busy = why == UnitLine::Took::WaitedTooLong;
    if (busy)
        lineRefused(unit, command);
    netReportSend(unit, DeliveryOutcome::NotWritten, sequence, busy);
    const QString text = PMakeBinToStr(command);
    detail(ReceivedCommandLine(text));
    const QString payload = text.mid(PAYLOAD_AT * LinkFrame::BYTE_DIGITS);
    logNotWritten(unit, payload, busy ? Unwritten::WaitedTooLong : Unwritten::PortClosed);
    if (m_paneShown) {
        m_rows.setSendText(payload);
        paneLine(forwardLine(unit, payload));
    }
}

bool ServerLink::detailsWanted() const
{
    return m_paneShown || lcTerminalLink().isDebugEnabled();
}

void ServerLink::detail(const QString& line)
{
    if (m_paneShown)
        m_log.reportDetail(line);
    else
        qCDebug(lcTerminalLink).noquote() << line;
}

void ServerLink::paneLine(const QString& line)
{
    if (m_paneShown)
        emit logLine(line);
}

QString ServerLink::forwardLine(int unit, const QString& payload) const
{
    return ForwardLine(unit, m_rows.row(unit - 1).portText, payload);
}

void ServerLink::logWritten(int unit, const QString& command)
{
    const QString payload = command.mid(PAYLOAD_AT * LinkFrame::BYTE_DIGITS);
    if (m_paneShown)
        m_rows.setSendText(payload);
    // The command's line at info comes once it settles.
    detail(forwardLine(unit, payload));
}

void ServerLink::lineRefused(int unit, const QByteArray& command)
{
    if (m_lineRefused[size_t(unit - 1)]++ == 0)
        qCWarning(lcTerminalLink).noquote()
            << LineBusyDetail(unit, m_rows.row(unit - 1).portText, PMakeBinToStr(command));
}

void ServerLink::lineTakesAgain(int unit)
{
    if (const qint64 refused = std::exchange(m_lineRefused[size_t(unit - 1)], 0); refused > 0)
        qCWarning(lcTerminalLink).noquote()
            << LineBusyEndedDetail(unit, m_rows.row(unit - 1).portText, refused);
}

void ServerLink::msCommBytesRead(int row, const QByteArray& bytes)
{
    // Waits that are over end first, this unit's too: bytes after its wait are no answer.
    m_watchTimer.endOverdue();
    if (row >= 0 && row < ALARM_UNIT_COUNT)
        m_lines[size_t(row)]->feed(bytes);
}

void ServerLink::msCommPortLost(int row)
{
    if (row >= 0 && row < ALARM_UNIT_COUNT)
        m_lines[size_t(row)]->finish();
}

void ServerLink::Winsock_Svr_Error()
{
    // Before a connection the only address known is the one being connected to.
    const QString endpoints = m_endpoints.isEmpty() ? PeerDetail(addressAndPort()) : m_endpoints;
    m_endpoints.clear();
    if (tryFailed(m_socket->errorString()))
        qCWarning(lcTerminalLink).noquote()
            << SocketErrorDetail(endpoints, m_socket->errorString());
    m_serverCertificate.clear();
    if (m_socket->error() == QAbstractSocket::SslHandshakeFailedError && !m_tlsCauseShown)
        m_log.report(LinkTlsTexts::ServerRefusedLine(addressAndPort(), m_socket->errorString()));
    restartSequence(ServerErrorLine(addressAndPort()));
}

void ServerLink::Winsock_Svr_Close()
{
    qCInfo(lcTerminalLink).noquote() << ClosedByServerDetail(m_endpoints);
    m_endpoints.clear();
    m_serverCertificate.clear();
    restartSequence(ServerClosedLine(addressAndPort()));
}

void ServerLink::restartSequence(const QString& firstLine)
{
    m_health.connectionEnded();
    m_namesLater.stop();
    sequenceLine(firstLine);
    setStep(0, true);
    // A running sequence keeps its rhythm.
    if (!m_netConnect.isActive())
        m_netConnect.start();
    sequenceLine(ReconnectingLine(m_address));
}

void ServerLink::sequenceLine(const QString& line)
{
    if (m_quietTry)
        m_log.reportDetail(line);
    else
        m_log.report(line);
}

bool ServerLink::tryFailed(const QString& cause)
{
    m_outageCause = cause;
    if (!m_outage) {
        // The first failure is told in full by the caller; its own lines still go out.
        m_outage = true;
        m_outageTries = 1;
        m_triesSinceSummary = 1;
        m_outageStart.start();
        m_sinceSummary.start();
        return true;
    }
    ++m_outageTries;
    ++m_triesSinceSummary;
    if (m_sinceSummary.elapsed() >= m_outageSummaryInterval) {
        qCWarning(lcTerminalLink).noquote() << OutageSummaryDetail(
            addressAndPort(), m_triesSinceSummary, m_sinceSummary.elapsed() / 1000, cause);
        m_sinceSummary.restart();
        m_triesSinceSummary = 0;
    }
    return false;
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
    m_quietTry = false;
    if (std::exchange(m_outage, false))
        qCInfo(lcTerminalLink).noquote()
            << OutageOverDetail(addressAndPort(), m_outageTries, m_outageStart.elapsed() / 1000);
    if (m_announceWhenUp)
        announce();
}

void ServerLink::socketEncrypted()
{
    const QSslSocket& socket = *tlsSocket();
    // The site CA's revocation list has the last word on the server, as on every terminal.
    if (const QString cause = m_tls.refusal(socket); !cause.isEmpty()) {
        qCWarning(lcTerminalLink).noquote()
            << LinkTlsTexts::ServerCertificateRefusedDetail(m_endpoints, cause);
        m_log.report(LinkTlsTexts::ServerRefusedLine(addressAndPort(), cause));
        closeSocket();
        restartSequence(ServerErrorLine(addressAndPort()));
        return;
    }
    const QSslCertificate server = socket.peerCertificate();
    m_serverCertificate = LinkTls::certificateName(server);
    qCInfo(lcTerminalLink).noquote() << LinkTlsTexts::ServerSessionDetail(
        socket.sessionProtocol() == QSsl::TlsV1_3, socket.sessionCipher().name(),
        m_serverCertificate, server.issuerInfo(QSslCertificate::CommonName).join(QLatin1Char(',')),
        m_endpoints);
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
    // Reports of waits that are over go before what these commands bring, in this wake-up.
    m_watchTimer.endOverdue();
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
        UnitLine::Took took = UnitLine::Took::PortClosed;
        quint16 sequence = 0; // its number on the connection: every command frame counts
        bool logged = false;  // its received line is in the lasting log already
    };
    QList<Forwarding> done;
    done.reserve(commands.size());
    // The units first: every frame whose line is free is on it before anything is logged or
    // shown; the others wait behind the command on their unit's line.
    m_holdWrites = true;
    for (const QByteArray& command : commands) {
        Forwarding f{command, CommandUnit(command), UnitLine::Took::PortClosed, m_nextCommand++};
        // A frame that goes nowhere costs no unit any time: its received line goes first, so
        // that the lasting log reads received, not written, reported, in that order.
        const SerialPort* port = f.unit != 0 ? m_rows.MSComm(f.unit - 1) : nullptr;
        if (!port || !port->isOpen()) {
            qCDebug(lcTerminalLink).noquote() << ReceivedCommandLine(PMakeBinToStr(command));
            f.logged = true;
        }
        if (f.unit != 0)
            f.took = m_lines[size_t(f.unit - 1)]->submit(f.sequence, command);
        done.append(f);
    }
    m_rows.flushPending();
    m_holdWrites = false;
    // Then the reports of the commands that went nowhere.
    holdReports(true);
    for (const Forwarding& f : done) {
        if (f.unit == 0)
            continue;
        if (f.took == UnitLine::Took::Written)
            lineTakesAgain(f.unit);
        if (f.took == UnitLine::Took::QueueFull)
            lineRefused(f.unit, f.command);
        if (f.took == UnitLine::Took::PortClosed || f.took == UnitLine::Took::QueueFull)
            netReportSend(f.unit, DeliveryOutcome::NotWritten, f.sequence,
                          f.took == UnitLine::Took::QueueFull);
    }
    holdReports(false);
    // One line per command at info in the lasting log once it settled: for one not written,
    // now; for one on the line or waiting, once its verdict or its end comes. The rest at
    // debug. The pane shows every line; a command that waits shows its forwarding once it goes
    // out.
    // Without a view of the pane (headless) and with the debug lines off, a command that went
    // out or waits needs none of it: its one line comes once it settles.
    const bool details = detailsWanted();
    for (const Forwarding& f : done) {
        if (!details && f.unit != 0 &&
            (f.took == UnitLine::Took::Written || f.took == UnitLine::Took::Waits))
            continue;
        // The hex text is made here, for the lines only.
        const QString command = PMakeBinToStr(f.command);
        if (f.logged)
            paneLine(ReceivedCommandLine(command));
        else
            detail(ReceivedCommandLine(command));
        if (f.unit == 0) {
            qCInfo(lcTerminalLink).noquote() << CommandForNoUnitDetail(command);
            continue;
        }
        if (f.took == UnitLine::Took::Waits)
            continue;
        if (f.took == UnitLine::Took::Written) {
            logWritten(f.unit, command);
            continue;
        }
        const QString payload = command.mid(PAYLOAD_AT * LinkFrame::BYTE_DIGITS);
        const bool ticked = m_rows.row(f.unit - 1).ticked;
        logNotWritten(f.unit, payload,
                      f.took == UnitLine::Took::QueueFull ? Unwritten::QueueFull
                      : ticked                            ? Unwritten::PortClosed
                                                          : Unwritten::NotInUse);
        // The pane shows it always; the lasting log only for bytes that went out.
        if (m_paneShown) {
            m_rows.setSendText(payload);
            paneLine(forwardLine(f.unit, payload));
        }
    }
}
