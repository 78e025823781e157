#pragma once

#include "commandframer.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

class ActivityLog;
class Pinger;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SerialPortManager;
class TrayIcon;
class Xp_ProgressBar;
class ipBox;

// The terminal's link to the server: the connect switch, the connection sequence that pings,
// connects and announces, reconnection after an error or close, and the forwarding of every
// received command to the serial port of the unit it names.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int NET_CONNECT_INTERVAL = 1000; // milliseconds between sequence steps
    static constexpr int STEP_COUNTER_MAX = 5;        // Max of the progress bar
    static constexpr int STEP_PING = 1;
    static constexpr int STEP_CONNECT = 2;
    static constexpr int STEP_ANNOUNCE = 3;

    // Builds the server address, port, connect button and progress bar into panel
    // ("服务器端联接信息"). txtSend is the serial test panel's send field.
    ServerLink(QWidget* panel, SerialPortManager& rows, QLineEdit* txtSend, ActivityLog& log,
               Pinger& pinger, TrayIcon& tray, QObject* parent = nullptr);
    ~ServerLink() override;

    // Controls that stay locked while the link is on: the adapter refresh and the save button.
    void setLockedWhileOn(const QList<QWidget*>& controls);

    // Event handlers.
    void Cmd_NIC_Connect_Click();
    void Tmr_Net_Connect_Timer();
    void Winsock_Svr_DataArrival();
    void Winsock_Svr_Error();
    void Winsock_Svr_Close();

    // Sends a hex text on the socket when it is connected, and logs it.
    void Net_Data_Send_Ok(const QString& sendStr);
    // The program's own close of the socket: no close event follows.
    void CloseSocket();

    ipBox* Server_IP() const { return m_serverIp; }
    QLineEdit* Server_Port() const { return m_serverPort; }
    QPushButton* Cmd_NIC_Connect() const { return m_connect; }
    Xp_ProgressBar* Pro_Net_Connnect() const { return m_progress; }
    QLabel* serverIpLabel() const { return m_serverIpLabel; }
    QLabel* serverPortLabel() const { return m_serverPortLabel; }
    const QTimer& Tmr_Net_Connect() const { return m_netConnect; }
    QTcpSocket& Winsock_Svr() { return m_socket; }

private:
    void switchOn();
    void switchOff();
    void ping();
    void connectToServer();
    void announce();
    void restartSequence(const QString& firstLine);
    void forward(const QString& command);
    void setLockedControlsEnabled(bool enabled);
    QString address() const;
    QString portText() const;
    QString addressAndPort() const;

    // Qt's socket signals, sorted into the error and close events the link knows.
    void socketErrorOccurred(QAbstractSocket::SocketError error);
    void socketDisconnected();
    void socketConnected();

    SerialPortManager& m_rows;
    QLineEdit* m_txtSend = nullptr;
    ActivityLog& m_log;
    Pinger& m_pinger;
    TrayIcon& m_tray;
    QLabel* m_serverIpLabel = nullptr;
    ipBox* m_serverIp = nullptr;
    QLabel* m_serverPortLabel = nullptr;
    QLineEdit* m_serverPort = nullptr;
    QPushButton* m_connect = nullptr;
    Xp_ProgressBar* m_progress = nullptr;
    QList<QPointer<QWidget>> m_lockedWhileOn;
    QTimer m_netConnect;
    QTcpSocket m_socket;
    CommandFramer m_framer;
};
