#pragma once

#include "server/serverengine.h"

#include <QWidget>
#include <memory>

class ActivityLog;
class AdapterPanel;
class AdapterSource;
class AlarmPanel;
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
    // tray nullptr: the desktop's own tray.
    explicit ServerWindow(AdapterSource& adapters, TrayBackend* tray = nullptr,
                          QWidget* parent = nullptr);
    ~ServerWindow() override;

    // Start-up; false when another copy runs (its box is shown and the process is ended).
    bool Form_Load(bool anotherCopyRunning);

    void Cmd_NIC_Listen_Click();
    void Cmd_Exit_Click();
    void Grid_Mach_Click(int row);

    ServerEngine& engine() { return m_engine; }
    ConnectionTable& connections() { return m_engine.connections(); }
    ActivityLog& log() { return *m_log; }
    AdapterPanel& adapters() { return *m_adapters; }
    TrayIcon& tray() { return *m_tray; }
    TerminalGrid* Grid_Mach() const { return m_grid; }
    AlarmPanel& alarms() { return *m_alarms; }
    QPushButton* Cmd_NIC_Listen() const { return m_listen; }
    QLineEdit* Txt_NIC_Port() const { return m_port; }
    QPushButton* Cmd_Exit() const { return m_exit; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showListenSwitch(bool on);
    // The names of the terminal on slot in the alarm panel.
    void showNames(int slot);
    QString shownAddress() const;

    ServerEngine m_engine;
    std::unique_ptr<ActivityLog> m_log;
    AdapterPanel* m_adapters = nullptr;
    TrayIcon* m_tray = nullptr;
    TerminalGrid* m_grid = nullptr;
    AlarmPanel* m_alarms = nullptr;
    QPushButton* m_listen = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_portLabel = nullptr;
    QPushButton* m_exit = nullptr;
};
