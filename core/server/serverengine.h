#pragma once

#include "connectiontable.h"
#include "deliverytracker.h"
#include "logcategories.h"
#include "logreporter.h"
#include "traystate.h"

#include <QObject>
#include <QString>

// The server without its window: the listening switch, the port text, the picked terminal,
// command sending and what became of each command, start-up and the close question. The window
// only mirrors what it reports.
class ServerEngine : public QObject
{
    Q_OBJECT
public:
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

    // A click on grid row `row`: a row with an address and an announced count above 0 picks
    // its slot and unit 1 and offers that many units, eight at most; true then. The row's
    // texts are those the grid shows.
    bool pickRow(int row);
    // The terminal the alarm panel shows: its slot and the connection the slot held then.
    void PickSlot(int slot);
    int pickedSlot() const { return m_pickedSlot; }
    quint64 pickedConnection() const { return m_pickedConnection; }
    // The alarm unit the panel addresses, 1 to 8: what Cmd_Sg_Num shows.
    void PickUnit(int unit);
    int pickedUnit() const { return m_pickedUnit; }

    // A command button's press, 0 to 5: its command to the picked unit, by Data_Send_Ok.
    void Com_Sg_Send_Click(int button);
    // Sends the hex text on the picked slot's current connection, then logs it; the command
    // to the picked unit then waits for the terminal's report.
    void Data_Send_Ok(const QString& Send_Str);

    // The state of the last command to the picked unit on the connection the picked slot
    // holds now, as the panel shows it; empty when none was sent there.
    QString deliveryLine() const { return m_deliveryLine; }
    // For tests: DeliveryTracker::setConfirmWait.
    DeliveryTracker& deliveries() { return m_deliveries; }

    // The close question; on Yes every socket is closed and true returned.
    bool closeRequest();

    ConnectionTable& connections() { return m_table; }
    const ConnectionTable& connections() const { return m_table; }

signals:
    // Every line for the log pane, in order.
    void logLine(const QString& text);
    // The switch moved: the caption and whether the adapter and port controls are locked.
    void listenSwitchChanged(bool on);
    void trayStateChanged(TrayState state);
    void pickedSlotChanged(int slot);
    // A grid click the panel shows: the row's address and count, and the units it offers, 0
    // when the panel is hidden again.
    void rowPicked(const QString& address, const QString& count, int units);
    // A click on the header or on a row without a terminal: the panel is hidden.
    void rowRefused();
    void pickedUnitChanged(int unit);
    void deliveryLineChanged(const QString& line);

private:
    void StartListening(const QString& shownAddress);
    void ListenFailed();
    void StopListening(const QString& shownAddress);
    void setListenSwitch(bool on);
    void onDeliveryFrameReceived(int slot, quint64 connection, const QByteArray& frame);
    void onConnectionEnded(int slot, quint64 connection);
    void refreshDeliveryLine();
    void onSlotAccepted(int slot, const QString& address);
    void onSlotFreed(int slot);

    LogReporter m_linkLog{lcServerLink};
    LogReporter m_alarmLog{lcServerAlarm};
    ConnectionTable m_table;
    DeliveryTracker m_deliveries;
    bool m_listenSwitchOn = false;
    QString m_portText;
    int m_pickedSlot = 0;
    quint64 m_pickedConnection = 0;
    int m_pickedUnit = 1;
    // What the grid shows of each slot's terminal: its address and announced count.
    std::array<QString, ConnectionTable::Svr_Num + 1> m_rowAddress{};
    std::array<QString, ConnectionTable::Svr_Num + 1> m_rowCount{};
    QString m_deliveryLine;
};
