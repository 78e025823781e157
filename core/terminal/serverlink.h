#pragma once

#include "commandframer.h"
#include "deliveryreport.h"
#include "deliverywatch.h"
#include "linkprotocol.h"
#include "queuedcall.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QTcpSocket>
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
    static constexpr qint64 READ_CHUNK = 4096;       // bytes read from the socket per event
    static constexpr qint64 REPORT_BACKLOG = 65536;  // unsent bytes that reports never go past
    static constexpr qint64 READ_BUFFER = 64 * 1024; // bytes the socket holds before TCP waits

    ServerLink(SerialPortManager& rows, Pinger& pinger, QObject* parent = nullptr);
    ~ServerLink() override;

    // Event handlers.
    void Cmd_NIC_Connect_Click();
    void Tmr_Net_Connect_Timer();
    void Winsock_Svr_DataArrival();
    void Winsock_Svr_Error();
    void Winsock_Svr_Close();

    // Sends a hex text on the socket when it is connected, and logs it.
    void Net_Data_Send_Ok(const QString& sendStr);
    // Sends a delivery report FA 01 03 unit outcome in a write of its own when connected.
    void Net_Report_Send(int unit, DeliveryOutcome outcome);
    // The program's own close of the socket: no close event follows. Watches still running
    // end without a report, which could only reach another connection.
    void CloseSocket();

    // The server's address (dotted quad) and port text, as the operator set them.
    void setServerAddress(const QString& address);
    void setServerPort(const QString& portText);
    QString serverAddress() const { return m_address; }
    QString serverPort() const { return m_portText; }

    // The link is switched on (the switch reads "停止联接").
    bool isOn() const { return m_on; }
    // The connection sequence's step, 0 to STEP_COUNTER_MAX, and whether it is shown.
    int step() const { return m_step; }
    bool isStepShown() const { return m_stepShown; }

    const QTimer& Tmr_Net_Connect() const { return m_netConnect; }
    QTcpSocket& Winsock_Svr() { return m_socket; }
    // The watch over unit n's port (1 to 8) after a forwarded command.
    const DeliveryWatch& watch(int unit) const { return *m_watches.at(size_t(unit - 1)); }

signals:
    // The switch, the step or its visibility changed.
    void changed();
    void logLine(const QString& line);
    // A forwarded command's payload, as the test panel's send field shows it.
    void payloadForwarded(const QString& payload);

private:
    void switchOn();
    void switchOff();
    void ping();
    void connectToServer();
    void announce();
    void restartSequence(const QString& firstLine);
    void forward(const QStringList& commands);
    void Watch_Concluded(int unit, DeliveryOutcome outcome);
    void MSComm_BytesRead(int row, const QByteArray& bytes);
    void MSComm_PortLost(int row);
    void setStep(int step, bool shown);
    // detail: at debug in the lasting log; the pane shows the line either way.
    void log(const QString& line, bool detail = false);
    // The reports gathered so far, to the descriptor when nothing waits before them.
    void sendHeldReports();
    QString addressAndPort() const;

    // Qt's socket signals, sorted into the error and close events the link knows.
    void socketErrorOccurred(QAbstractSocket::SocketError error);
    void socketDisconnected();
    void socketConnected();

    SerialPortManager& m_rows;
    Pinger& m_pinger;
    QString m_address = QStringLiteral("0.0.0.0");
    QString m_portText;
    bool m_on = false;
    int m_step = 0;
    bool m_stepShown = false;
    QueuedCall m_readLater;     // the next chunk of a long arrival
    bool m_holdReports = false; // reports of one read go out in one write at its end
    QByteArray m_heldReports;
    qint64 m_reportsDropped = 0; // on this connection, while the server reads nothing
    QString m_endpoints; // "local a:p, peer a:p" of the open connection, for the lasting log
    QTimer m_netConnect;
    QTcpSocket m_socket;
    CommandFramer m_framer;
    std::array<std::unique_ptr<DeliveryWatch>, ALARM_UNIT_COUNT> m_watches;
};
