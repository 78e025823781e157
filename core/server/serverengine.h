#pragma once

#include "linkprotocol.h"
#include "logcategories.h"
#include "logreporter.h"
#include "loopwatch.h"
#include "server/connectiontable.h"
#include "server/deliverytracker.h"
#include "server/healthnews.h"
#include "traystate.h"
#include "unithealth.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>

// The server without its window: the listening switch, the port text, the picked terminal,
// command sending and what became of each command, start-up and the close question. The window
// only mirrors what it reports.
class SingleInstance;

class ServerEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr int ALL_UNITS = 0;       // every unit of a terminal
    static constexpr int EVERY_TERMINAL = -1; // sendCommand: every terminal connected now

    explicit ServerEngine(QObject* parent = nullptr);
    ~ServerEngine() override;

    // The exit status of a program whose configuration a running server holds.
    static constexpr int EXIT_CONFIG_HELD = 2;
    // Health frames not believed after a connection's first are summed up this often, and once
    // when the connection ends.
    static constexpr qint64 IGNORED_SUMMARY_INTERVAL = 60 * 1000; // milliseconds
    // For tests: another interval than IGNORED_SUMMARY_INTERVAL.
    void setIgnoredSummaryInterval(qint64 ms) { m_ignoredSummaryInterval = ms; }

    // Start-up; false when another copy runs (its box is shown and the process is ended).
    bool formLoad(bool anotherCopyRunning);
    // Before anything reaches the network: false when a running server holds the configuration
    // (its box is shown and the process ends with EXIT_CONFIG_HELD).
    static bool ClaimConfiguration(SingleInstance& lock, const QString& path);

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
    void pickSlot(int slot);
    int pickedSlot() const { return m_pickedSlot; }
    quint64 pickedConnection() const { return m_pickedConnection; }
    // The alarm unit the panel addresses, 1 to 8: what Cmd_Sg_Num shows; ALL_UNITS for all.
    void pickUnit(int unit);
    int pickedUnit() const { return m_pickedUnit; }

    // A command button's press, 0 to 5: its command to the picked unit (or to every unit of
    // the picked terminal) of the picked slot, by sendCommand.
    void Com_Sg_Send_Click(int button);
    // The one road of every command, from a press, 全部, a site-wide or an MQTT command: button
    // 0 to 5 to unit 1 to 8 of the terminal in slot; ALL_UNITS for every unit it announced, 1 to
    // its count in order; slot EVERY_TERMINAL (with ALL_UNITS) for every unit of every terminal.
    // Each frame is written and flushed on its own, logged (naming origin; empty for the window)
    // and followed by the tracker with its button and origin. The identities of the commands
    // sent, in order: none for a free slot, a number out of range or a terminal without units.
    QList<quint64> sendCommand(int slot, int unit, int button, const QString& origin = {});
    // The count the terminal in the slot announced (at most 8); 0 before its announcement.
    int announcedCount(int slot) const;

    // What the terminal in the slot last reported of unit 1 to 8; Unknown for a free slot,
    // before the first report and for a terminal that sends none.
    UnitHealth unitHealth(int slot, int unit) const;
    // What the hub did on its own (a terminal forgotten): one log line.
    void reportHubLine(const QString& line);
    // A command from elsewhere that was refused before sending: one log line, as a warning.
    void reportRefusedCommand(const QString& line);

    // The texts a unit's option shows beyond its number (tooltip and accessible description):
    // the terminal's name and the unit's place; and the picked row's description.
    QString unitDescription(int slot, int unit) const;
    QString rowDescription(int slot) const;

    // The state of the last command to the picked unit on the connection the picked slot
    // holds now, as the panel shows it; empty when none was sent there.
    QString deliveryLine() const { return m_deliveryLine; }
    // What became of each command; for tests also DeliveryTracker::setConfirmWait.
    DeliveryTracker& deliveries() { return m_deliveries; }
    const DeliveryTracker& deliveries() const { return m_deliveries; }
    HealthNews& healthNews() { return m_healthNews; }

    // The close question; on Yes every socket is closed and true returned.
    bool closeRequest();
    // The close without the question: every socket closed (a stop signal).
    void closeAll();

    // The terminal in the slot as alerts name it (its address until terminals name themselves).
    QString alertTerminalName(int slot) const;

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
    // A unit's health as unitHealth() gives it changed; Unknown for every unit when the slot's
    // connection starts or ends.
    void unitHealthChanged(int slot, int unit, UnitHealth health);
    // For the tray: a unit's line or a terminal was lost (warning) or is back; the same text
    // went to the log as one line.
    void alert(const QString& title, const QString& text, bool warning);
    // The same alerts as data, for the alert list: a terminal and a unit by the names
    // alertTerminalName and ServerTexts::UnitName give; Open when a unit's line is back.
    void unitAlertChanged(const QString& terminal, const QString& unit, UnitHealth health);
    void terminalAlertChanged(const QString& terminal, bool lost);
    // A command went out, from the window (origin empty) or from elsewhere: button 0 to 5;
    // command is its identity in deliveries().
    void commandSent(int slot, quint64 connection, int unit, int button, const QString& origin,
                     quint64 command);

private:
    void startListening(const QString& shownAddress);
    void listenFailed();
    void stopListening(const QString& shownAddress);
    void setListenSwitch(bool on);
    // The send steps of one command to one unit, written once.
    quint64 Data_Send_Ok(int slot, int unit, int button, const QString& origin);
    QList<quint64> sendToAllUnits(int slot, int button, const QString& origin);
    void onDeliveryFrameReceived(int slot, quint64 connection, const QByteArray& frame);
    void onConnectionEnded(int slot, quint64 connection);
    // The terminal on a slot as the lasting log names it.
    QString terminalName(int slot) const;
    void onTerminalIdentified(int slot, quint64 connection);
    void refreshDeliveryLine();
    QString groupLine(quint64 connection) const;
    void onSlotAccepted(int slot, const QString& address);
    void onSlotFreed(int slot);
    void onAlarmCountAnnounced(int slot, const QString& count);
    void onHealthFrameReceived(int slot, quint64 connection, const QByteArray& frame);
    void onHealthReleased(int slot, int unit, UnitHealth latest, int held);
    // The lasting log's one line of a command, with its outcome.
    void onCommandSettled(const DeliveryTracker::Record& record);
    // A health frame not believed: the lasting log's line for it.
    void ignoreHealth(int slot, const QString& detail);
    // The line of the ignored health frames not yet summed up, if any.
    void sumUpIgnoredHealth(int slot, quint64 connection);
    // A unit's new line state: kept, and alerted or cleared.
    void tellHealth(int slot, int unit, UnitHealth health);
    void setHealth(int slot, int unit, UnitHealth health);
    void forgetHealth(int slot);
    void raiseAlert(const QString& line, bool warning);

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
    static constexpr int SLOTS = ConnectionTable::Svr_Num + 1;
    std::array<std::array<UnitHealth, ALARM_UNIT_COUNT>, SLOTS> m_health{};
    std::array<quint64, SLOTS> m_announcedConnection{}; // 0 until the slot's terminal announced
    std::array<int, SLOTS> m_announcedCount{};
    QHash<quint64, int> m_groupCount; // per connection: units of its last command to all
    // Alerts waiting for their clear line: terminals by name, units by "name/unit".
    QSet<QString> m_lostTerminals;
    QHash<QString, UnitHealth> m_unitAlerts;
    HealthNews m_healthNews;
    QHash<quint64, QString> m_connectionAddress; // of each connection, for its commands' lines
    LoopWatch m_loopWatch;
    std::array<qint64, SLOTS> m_healthIgnored{};       // health frames not believed, per connection
    std::array<qint64, SLOTS> m_healthIgnoredUntold{}; // of them since the last line
    std::array<QElapsedTimer, SLOTS> m_healthIgnoredTold{}; // since that line
    qint64 m_ignoredSummaryInterval = IGNORED_SUMMARY_INTERVAL;
};
