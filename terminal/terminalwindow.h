#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class ActivityLog;
class AdapterPanel;
class AdapterSource;
class Pinger;
class QDateTime;
class QLabel;
class QPushButton;
class SerialPortFactory;
class SerialRowsView;
class SerialTestPanel;
class ServerLinkView;
class TerminalEngine;
class SingleInstance;
class TrayBackend;
class TrayIcon;
class XPContainer;

// The terminal's main window frm_main, a view of the terminal engine: the close request, the
// exit and save buttons, and the panels of the adapters, the server link, the log and the rows.
class TerminalWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int EXIT_NORMAL = 0;
    static constexpr int EXIT_REFUSED = 1; // a second copy, or no configuration file

    // The platform seams come in from outside; tray nullptr means the desktop's own tray.
    // An empty programDir stands for the directory of the program file; a configPath names
    // another configuration file than "Save.ini" there.
    TerminalWindow(AdapterSource& adapters, TrayBackend* tray, SerialPortFactory& ports,
                   Pinger& pinger, const QString& programDir = QString(),
                   const QString& configPath = QString(), QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // Start-up before the window is shown: false when the program has been ended.
    bool formLoad(SingleInstance& instance);

    // Event handlers.
    void Cmd_Save_Para_Click();
    void Cmd_Exit_Click();

    QString Strpath() const;
    QString programDir() const { return m_programDir; }
    TerminalEngine& engine() const { return *m_engine; }
    ActivityLog& log() const { return *m_log; }
    AdapterPanel& adapters() const { return *m_adapters; }
    SerialRowsView& rows() const { return *m_rows; }
    SerialTestPanel& testPanel() const { return *m_testPanel; }
    ServerLinkView& link() const { return *m_link; }
    TrayIcon& tray() const { return *m_tray; }
    QLabel* Lab_Developer() const { return m_developer; }
    QPushButton* Cmd_Save_Para() const { return m_save; }
    QPushButton* Cmd_Exit() const { return m_exit; }

protected:
    // The close request: confirmed, then socket, ports and tray icon closed and the end.
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_programDir;
    std::unique_ptr<TerminalEngine> m_engine;
    XPContainer* m_networkPanel = nullptr;
    XPContainer* m_linkPanel = nullptr;
    XPContainer* m_logPanel = nullptr;
    XPContainer* m_serialPanel = nullptr;
    QLabel* m_developer = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
    AdapterPanel* m_adapters = nullptr;
    TrayIcon* m_tray = nullptr;
    std::unique_ptr<ActivityLog> m_log;
    std::unique_ptr<SerialTestPanel> m_testPanel;
    std::unique_ptr<SerialRowsView> m_rows;
    std::unique_ptr<ServerLinkView> m_link;
};
