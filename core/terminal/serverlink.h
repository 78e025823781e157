#pragma once

#include "deliveryreport.h"
#include "linkprotocol.h"
#include "linktls.h"
#include "logcategories.h"
#include "logreporter.h"
#include "nameframe.h"
#include "queuedcall.h"
#include "terminal/commandframer.h"
#include "terminal/healthreporter.h"
#include "terminal/terminaltexts.h"
#include "terminal/unitline.h"
#include "terminal/watchtimer.h"
#include "traystate.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

class Pinger;
class SerialPortManager;

// The terminal's link to the server: the connect switch, the connection sequence that pings,
// connects and announces, reconnection after an error or close, and the forwarding of every
// received command to the serial port of the unit it names, and the report of what became of
// each forwarded command. Its view only mirrors it.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int NET_CONNECT_INTERVAL = 1000; // milliseconds between sequence steps
    static constexpr int STEP_COUNTER_MAX = 5;        // the step counter's highest value
    static constexpr int STEP_PING = 1;
    static constexpr int STEP_CONNECT = 2;
    static constexpr int STEP_ANNOUNCE = 3;
    static constexpr qint64 REPORT_BACKLOG = 65536; // unsent bytes that reports never go past
    // Milliseconds from the announcement to the names frame: a server that takes each arrival
    // as one frame must get the announcement alone.
    static constexpr int NAMES_AFTER_ANNOUNCE = HealthReporter::QUIET_AFTER_ANNOUNCE;
    // While the server cannot be reached the lasting log gets one warning, then a summary at
    // most this often, and one line when it is back; the pane shows every try as ever.
    static constexpr qint64 OUTAGE_SUMMARY_INTERVAL = 10 * 60 * 1000; // milliseconds

    ServerLink(SerialPortManager& rows, Pinger& pinger, QObject* parent = nullptr);
    ~ServerLink() override;

    // Event handlers.
    void Cmd_NIC_Connect_Click();
    // The switch's two ways, for a runner without the button: on refuses (with its box) while
    // no row is in use; off closes the socket and every port.
    void switchOn();
    void switchOff();
    void Tmr_Net_Connect_Timer();
    void Winsock_Svr_DataArrival();
    void Winsock_Svr_Error();
    void Winsock_Svr_Close();

    // Sends a hex text on the socket when it is connected, and logs it.
    void Net_Data_Send_Ok(const QString& sendStr);
    // Sends the delivery report of the command numbered sequence on this connection, FA 01 05
    // sequence FA 01 03 unit outcome, in a write of its own when connected. lineBusy: a command
    // not written because the unit's line stayed busy.
    void netReportSend(int unit, DeliveryOutcome outcome, quint16 sequence, bool lineBusy = false);
    // Sends a health frame FA 01 04 unit state in a write of its own when connected.
    void netHealthSend(int unit, UnitHealth health);
    // The program's own close of the socket: no close event follows. Watches still running
    // end without a report, which could only reach another connection.
    void closeSocket();

    // The server's address (dotted quad) and port text, as the operator set them.
    void setServerAddress(const QString& address);
    void setServerPort(const QString& portText);
    // The names sent after each announcement, in a frame and a write of their own.
    // NAMES_AFTER_ANNOUNCE later.
    void setNames(const NameFrame::Names& names) { m_names = names; }
    const NameFrame::Names& names() const { return m_names; }
    // For tests: another wait from the announcement to the names, in milliseconds.
    void setNamesDelay(int milliseconds) { m_namesLater.setInterval(milliseconds); }
    // TLS to the server; a requested but unusable TLS keeps the link from connecting at all.
    void setTls(LinkTls tls);
    const LinkTls& tls() const { return m_tls; }
    // The connection verified the server over TLS, and the name of the server's certificate.
    bool isEncrypted() const
    {
        const QSslSocket* tls = tlsSocket();
        return tls && tls->isEncrypted();
    }
    // The connection is plain TCP, so bytes may go straight to its descriptor: never while TLS
    // is on or being set up, where every byte must pass through the socket.
    bool speaksPlain() const
    {
        const QSslSocket* tls = tlsSocket();
        return m_socket->state() == QAbstractSocket::ConnectedState &&
               (!tls || tls->mode() == QSslSocket::UnencryptedMode);
    }
    QString serverCertificateName() const { return m_serverCertificate; }
    QString serverAddress() const { return m_address; }
    QString serverPort() const { return m_portText; }

    // The link is switched on (the switch reads "停止联接").
    bool isOn() const { return m_on; }
    // The connection sequence's step, 0 to STEP_COUNTER_MAX, and whether it is shown.
    int step() const { return m_step; }
    bool isStepShown() const { return m_stepShown; }

    const QTimer& Tmr_Net_Connect() const { return m_netConnect; }
    // Whether a view mirrors the log pane and the send field (true until told otherwise):
    // without one (headless) their per-command lines and texts are not made; the lasting log
    // gets the same lines either way.
    void setPaneShown(bool shown) { m_paneShown = shown; }
    bool isPaneShown() const { return m_paneShown; }
    // For tests: a shorter summary interval, in milliseconds.
    void setOutageSummaryInterval(qint64 milliseconds) { m_outageSummaryInterval = milliseconds; }
    QTcpSocket& Winsock_Svr() { return *m_socket; }
    // Unit n's line (1 to 8): the forwarded command on it and those waiting behind it.
    const UnitLine& line(int unit) const { return *m_lines.at(size_t(unit - 1)); }
    const HealthReporter& health() const { return m_health; }

signals:
    // The switch, the step or its visibility changed.
    void changed();
    // The switch moved: the tray's picture follows it.
    void trayStateChanged(TrayState state);
    void logLine(const QString& line);

private:
    // A new socket of the kind the TLS setting asks for, its signals wired; the old one, closed
    // already, goes at the next turn.
    void makeSocket(bool tls);
    QSslSocket* tlsSocket() const { return qobject_cast<QSslSocket*>(m_socket.get()); }
    void ping();
    void connectToServer();
    void announce();
    void netNamesSend();
    void restartSequence(const QString& firstLine);
    // A line of the connection sequence: for the pane and the lasting log, but only for the
    // pane (the lasting log's debug) while the server stays unreachable.
    void sequenceLine(const QString& line);
    // A try that failed; true when it is the first of an outage, whose warning the caller gives.
    bool tryFailed(const QString& cause);
    void forward(const QByteArrayList& commands);
    void watchConcluded(int unit, DeliveryOutcome outcome, quint16 sequence,
                        const QByteArray& command, const QByteArray& answer);
    // A command that waited for its unit's line went out, or ends unwritten.
    void lineLaterWritten(int unit, quint16 sequence, const QByteArray& command);
    void lineLaterNotWritten(int unit, quint16 sequence, const QByteArray& command,
                             UnitLine::Took why);
    // A command that was on the line or waiting when the connection went.
    void lineDropped(int unit, quint16 sequence, const QByteArray& command, bool written,
                     const QByteArray& answer);
    // Whether a command's detail lines are wanted: by the pane, or by the lasting log's debug.
    bool detailsWanted() const;
    // A detail line for the pane and the lasting log's debug; without a pane for the log only.
    void detail(const QString& line);
    // A line for the pane alone, when one is shown.
    void paneLine(const QString& line);
    // A command's one line at info in the lasting log once it ended unwritten.
    void logNotWritten(int unit, const QString& payload, TerminalTexts::Unwritten why);
    // The forwarding line of a command that went out: pane, the lasting log's debug and the
    // send field.
    void logWritten(int unit, const QString& command);
    // "←报警器2串口COM2转发数据【…】"
    QString forwardLine(int unit, const QString& payload) const;
    // A command the unit's busy line could not take: warned once, counted until the line takes
    // commands again.
    void lineRefused(int unit, const QByteArray& command);
    void lineTakesAgain(int unit);
    void msCommBytesRead(int row, const QByteArray& bytes);
    void msCommPortLost(int row);
    void setStep(int step, bool shown);
    // The reports gathered so far, to the descriptor when nothing waits before them.
    void sendHeldReports();
    // Reports from here on are held (starting) or, once every hold has ended, sent in one write.
    void holdReports(bool starting);
    QString addressAndPort() const;

    // Qt's socket signals, sorted into the error and close events the link knows.
    void socketErrorOccurred(QAbstractSocket::SocketError error);
    void socketDisconnected();
    void socketConnected();
    void socketEncrypted();
    void socketSslErrors(const QList<QSslError>& errors);

    SerialPortManager& m_rows;
    Pinger& m_pinger;
    LogReporter m_log{lcTerminalLink};
    QString m_address = QStringLiteral("0.0.0.0");
    QString m_portText;
    bool m_on = false;
    int m_step = 0;
    bool m_stepShown = false;
    QueuedCall m_readLater; // the next chunk of a long arrival
    int m_holdReports = 0;  // holds running: reports of one read or wake-up go out in one write
    QByteArray m_heldReports;
    qint64 m_reportsDropped = 0;     // on this connection, while the server reads nothing
    quint16 m_nextCommand = 0;       // the number the next command frame of this connection gets
    bool m_announceWhenUp = false;   // the announcement's step came while still connecting
    bool m_pingFailureNoted = false; // the lasting log has said why no connection is tried
    bool m_outage = false;           // tries fail since the last connection or the start
    bool m_quietTry = false;         // this try began in an outage
    qint64 m_outageTries = 0;        // failed tries of the outage
    qint64 m_triesSinceSummary = 0;
    QString m_outageCause; // of the last failed try
    QElapsedTimer m_outageStart;
    QElapsedTimer m_sinceSummary;
    qint64 m_outageSummaryInterval = OUTAGE_SUMMARY_INTERVAL;
    std::array<bool, ALARM_UNIT_COUNT> m_unitFailing{}; // the last command was not confirmed
    QString m_endpoints; // "local a:p, peer a:p" of the open connection, for the lasting log
    QTimer m_netConnect;
    // A QSslSocket only while TLS is asked for: making one loads Qt's TLS backend and OpenSSL.
    std::unique_ptr<QTcpSocket> m_socket;
    LinkTls m_tls;
    QString m_serverCertificate;  // of the open TLS connection
    bool m_tlsCauseShown = false; // the handshake's failure is in the log pane already
    CommandByteFramer m_framer;
    WatchTimer m_watchTimer; // before the lines, whose watches it serves: it goes after them
    std::array<std::unique_ptr<UnitLine>, ALARM_UNIT_COUNT> m_lines;
    std::array<qint64, ALARM_UNIT_COUNT> m_lineRefused{}; // since the line last took a command
    bool m_holdWrites = false; // the serial frames of one read go out in one write per port
    bool m_paneShown = true;
    HealthReporter m_health;
    NameFrame::Names m_names;
    QTimer m_namesLater;
};
