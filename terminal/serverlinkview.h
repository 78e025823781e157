#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class QTimer;
class QWidget;
class ServerLink;
class Xp_ProgressBar;
class ipBox;

// The server link's controls in the panel "服务器端联接信息", mirroring the link engine: the
// switch's caption, the step bar and the locked settings.
class ServerLinkView : public QObject
{
    Q_OBJECT
public:
    ServerLinkView(QWidget* panel, ServerLink& engine, QObject* parent = nullptr);

    ServerLink& engine() const { return m_engine; }
    // Controls that stay locked while the link is on, besides the port field.
    void setLockedWhileOn(const QList<QWidget*>& controls);

    ipBox* Server_IP() const { return m_serverIp; }
    QLineEdit* Server_Port() const { return m_serverPort; }
    QPushButton* Cmd_NIC_Connect() const { return m_connect; }
    Xp_ProgressBar* Pro_Net_Connnect() const { return m_progress; }
    QLabel* serverIpLabel() const { return m_serverIpLabel; }
    QLabel* serverPortLabel() const { return m_serverPortLabel; }
    // The engine's timer and socket, for tests that drive the link through its window.
    const QTimer& Tmr_Net_Connect() const;
    QTcpSocket& Winsock_Svr() const;

signals:
    // The switch went on or off.
    void switchedOn(bool on);

private:
    void showState();
    void addressEdited();

    ServerLink& m_engine;
    QLabel* m_serverIpLabel = nullptr;
    ipBox* m_serverIp = nullptr;
    QLabel* m_serverPortLabel = nullptr;
    QLineEdit* m_serverPort = nullptr;
    QPushButton* m_connect = nullptr;
    Xp_ProgressBar* m_progress = nullptr;
    QList<QPointer<QWidget>> m_lockedWhileOn;
    bool m_shownOn = false;
};
