#pragma once

#include "server/alertlist.h"
#include "server/serverengine.h"

#include <QWidget>
#include <functional>
#include <memory>

class ActivityLog;
class HistoryStore;
class HistoryWindow;
class AdapterPanel;
class AdapterSource;
class AlarmPanel;
class AlertWindow;
class BrokerClient;
class DesktopNotifier;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TerminalGrid;
class TrayBackend;
class TrayIcon;

// The server's main window frm_main: a view of the server's engine with the listener controls,
// the terminal grid and the alarm panel.
class ServerWindow : public QWidget
{
    Q_OBJECT
public:
    // tray nullptr: the desktop's own tray; notifier nullptr: the desktop's notification
    // service on the session bus.
    explicit ServerWindow(AdapterSource& adapters, TrayBackend* tray = nullptr,
                          QWidget* parent = nullptr, DesktopNotifier* notifier = nullptr);
    ~ServerWindow() override;

    // Start-up; false when another copy runs (its box is shown and the process is ended).
    bool formLoad(bool anotherCopyRunning);

    void Cmd_NIC_Listen_Click();
    void Cmd_Exit_Click();
    void Grid_Mach_Click(int row);
    // The store the 历史记录 window shows; nullptr: none (its entries do nothing).
    void setHistory(HistoryStore* store);
    // Opens the 历史记录 window (tray menu, F7); nullptr without a store.
    HistoryWindow* showHistory();

    ServerEngine& engine() { return m_engine; }
    ConnectionTable& connections() { return m_engine.connections(); }
    ActivityLog& log() { return *m_log; }
    AdapterPanel& adapters() { return *m_adapters; }
    TrayIcon& tray() { return *m_tray; }
    TerminalGrid* Grid_Mach() const { return m_grid; }
    AlarmPanel& alarms() { return *m_alarms; }
    AlertList& alertList() { return m_alertList; }
    AlertWindow& alertWindow() { return *m_alertWindow; }
    // The MQTT hub's broker: a lost session is an alert until one begins again.
    void watchBroker(BrokerClient& broker);
    // What a new alert sets off besides the window and the notes: the bell, a command.
    void setAlertSound(std::function<void()> sound) { m_alertSound = std::move(sound); }
    QPushButton* Cmd_NIC_Listen() const { return m_listen; }
    QLineEdit* Txt_NIC_Port() const { return m_port; }
    QPushButton* Cmd_Exit() const { return m_exit; }

signals:
    // The operator asked for the command history (its shortcut).
    void historyViewerRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A new unacknowledged alert: the alert window, the urgency hint, and a note where the
    // tray cannot show one.
    void announceAlert(const AlertList::Alert& alert);
    // The grid's marks and the caption after a change of health or of the alerts.
    void showAlertState();

    void showListenSwitch(bool on);
    // The names of the terminal on slot in the alarm panel.
    void showNames(int slot);
    QString shownAddress() const;

    ServerEngine m_engine;
    AlertList m_alertList;
    std::unique_ptr<AlertWindow> m_alertWindow;
    DesktopNotifier* m_notifier = nullptr;
    std::function<void()> m_alertSound;
    std::unique_ptr<ActivityLog> m_log;
    AdapterPanel* m_adapters = nullptr;
    TrayIcon* m_tray = nullptr;
    TerminalGrid* m_grid = nullptr;
    AlarmPanel* m_alarms = nullptr;
    QPushButton* m_listen = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_portLabel = nullptr;
    QPushButton* m_exit = nullptr;
    HistoryStore* m_historyStore = nullptr;
    HistoryWindow* m_history = nullptr;
};
