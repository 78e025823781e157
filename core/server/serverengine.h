#pragma once

#include "connectiontable.h"
#include "deliverytracker.h"

#include <QObject>
#include <QString>

// The server without its window: the listening switch, the port text, the picked terminal,
// command sending and what became of each command, start-up and the close question. The window
// only mirrors what it reports.
class ServerEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr int TRAY_IDLE = 1;    // red tray picture
    static constexpr int TRAY_RUNNING = 2; // green tray picture

    explicit ServerEngine(QObject* parent = nullptr);
    ~ServerEngine() override;

    // Start-up; false when another copy runs (its box is shown and the process is ended).
    bool Form_Load(bool anotherCopyRunning);

    // Starts or stops listening, as the switch stands; shownAddress names the server in the log.
    void Cmd_NIC_Listen_Click(const QString& shownAddress);
    // On while listening or trying to: the caption "停止侦听".
    bool listenSwitchOn() const { return m_listenSwitchOn; }
    QString listenCaption() const;

    void setPortText(const QString& text) { m_portText = text; }
    QString portText() const { return m_portText; }

    // The terminal the alarm panel shows: its slot and the connection the slot held then.
    void PickSlot(int slot);
    int pickedSlot() const { return m_pickedSlot; }
    quint64 pickedConnection() const { return m_pickedConnection; }
    // The alarm unit the panel addresses, 1 to 8: what Cmd_Sg_Num holds.
    void PickUnit(int unit);

    // Sends the hex text on the picked slot's current connection, then logs it; the command
    // to the picked unit then waits for the terminal's report.
    void Data_Send_Ok(const QString& Send_Str);
    // Sends command button 0 to 5 to unit 1 to 8 of the terminal in slot, the way a press does
    // (log pane and lasting log, naming origin; the state line when it is the picked unit).
    // False, with nothing sent, when the slot holds no connection or a number is out of range.
    bool sendCommand(int slot, int unit, int mode, const QString& origin);
    // A command from elsewhere that was refused before sending: one log line, as a warning.
    void reportRefusedCommand(const QString& line);

    // The state of the last command to the picked unit on the connection the picked slot
    // holds now, as the panel shows it; empty when none was sent there.
    QString deliveryLine() const { return m_deliveryLine; }
    // For tests: DeliveryTracker::setConfirmWait.
    DeliveryTracker& deliveries() { return m_deliveries; }

    // The close question; on Yes every socket is closed and true returned.
    bool CloseRequest();

    ConnectionTable& connections() { return m_table; }
    const ConnectionTable& connections() const { return m_table; }

signals:
    // Every line for the log pane, in order.
    void logLine(const QString& text);
    // The switch moved: the caption and whether the adapter and port controls are locked.
    void listenSwitchChanged(bool on);
    void trayStateChanged(int state);
    void pickedSlotChanged(int slot);
    void deliveryLineChanged(const QString& line);
    // A command went out, from the window (origin empty) or from elsewhere: button 0 to 5,
    // -1 for a text that is none of the six.
    void commandSent(int slot, quint64 connection, int unit, int mode, const QString& origin);

private:
    void StartListening(const QString& shownAddress);
    void ListenFailed();
    void StopListening(const QString& shownAddress);
    void setListenSwitch(bool on);
    void reportLink(const QString& line);
    void reportAlarm(const QString& line);
    void DeliveryFrameReceived(int slot, quint64 connection, const QByteArray& frame);
    void ConnectionEnded(int slot, quint64 connection);
    void refreshDeliveryLine();

    ConnectionTable m_table;
    DeliveryTracker m_deliveries;
    bool m_listenSwitchOn = false;
    QString m_portText;
    int m_pickedSlot = 0;
    quint64 m_pickedConnection = 0;
    int m_pickedUnit = 1;
    QString m_deliveryLine;
};
