#include "terminalwindow.h"

#include "activitylog.h"
#include "adapterpanel.h"
#include "appsetup.h"
#include "ipbox.h"
#include "messageboxes.h"
#include "processexit.h"
#include "serialrowsview.h"
#include "serialtestpanel.h"
#include "serverlinkview.h"
#include "sharedtexts.h"
#include "singleinstance.h"
#include "songfont.h"
#include "terminal/terminalengine.h"
#include "terminal/terminaltexts.h"
#include "terminallayout.h"
#include "trayicon.h"
#include "widgets/panelinstance.h"
#include "widgets/xpcontainer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace TerminalTexts;

namespace {
const QSize WINDOW_SIZE(758, 496);
// The panels stand in two columns: this one ends at x 377 (8 + 369), seven pixels before the right
// column at 384, and at y 145, seven above the log panel at 152.
const QRect NETWORK_RECT(8, 8, 369, 137);
const QRect& SERVER_LINK_RECT = TerminalLayout::SERVER_LINK_PANEL;
const QRect LOG_PANEL_RECT(8, 152, 369, 297);
const QRect SERIAL_RECT(384, 152, 361, 297);
const QRect DEVELOPER_RECT(8, 464, 473, 25);
const QRect SAVE_RECT(560, 456, 89, 33);
const QRect EXIT_RECT(664, 456, 89, 33);
constexpr double DEVELOPER_POINT_SIZE = 10.5;

// Inside the log panel, below its caption band.
const QRect LOG_PANE_RECT(8, 30, 353, 260);

// The adapter panel's controls inside "本机网络信息".
const QRect SELECT_LABEL_RECT(12, 32, 60, 22);
const QRect SELECT_RECT(76, 31, 281, 22);
const QRect IP_LABEL_RECT(12, 59, 60, 21);
const QRect IP_RECT(76, 59, 150, 21);
const QRect SUBNET_LABEL_RECT(12, 84, 60, 21);
const QRect SUBNET_RECT(76, 84, 150, 21);
const QRect GATEWAY_LABEL_RECT(12, 109, 60, 21);
const QRect GATEWAY_RECT(76, 109, 150, 21);
// Ends at x 357 (262 + 95), level with the right edge of the selection field (76 + 281), and
// begins to the right of the address fields, which end at 226.
const QRect REFRESH_RECT(262, 97, 95, 33);

QPushButton* MakeButton(QWidget* window, const QString& name, const QString& caption,
                        const QRect& geometry)
{
    auto* button = new QPushButton(caption, window);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}
} // namespace

TerminalWindow::TerminalWindow(AdapterSource& adapters, TrayBackend* tray, SerialPortFactory& ports,
                               Pinger& pinger, const QString& programDir, const QString& configPath,
                               QWidget* parent)
    : QWidget(parent),
      m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir),
      m_engine(std::make_unique<TerminalEngine>(ports, pinger, m_programDir, configPath))
{
    setObjectName(QStringLiteral("frm_main"));
    SetupMainWindow(this, WINDOW_SIZE);

    m_networkPanel = MakePanel(this, PanelInstance::TerminalNetwork, NETWORK_RECT);
    m_linkPanel = MakePanel(this, PanelInstance::TerminalServerLink, SERVER_LINK_RECT);
    m_logPanel = MakePanel(this, PanelInstance::TerminalLog, LOG_PANEL_RECT);
    m_serialPanel = MakePanel(this, PanelInstance::TerminalSerial, SERIAL_RECT);

    m_log = std::make_unique<ActivityLog>(m_logPanel, ActivityLog::TERMINAL_LIMIT);
    m_log->place(LOG_PANE_RECT);
    m_log->pane()->setAccessibleName(m_logPanel->Caption());

    m_adapters = new AdapterPanel(Program::Terminal, *m_log, adapters, m_networkPanel);
    m_adapters->place({SELECT_LABEL_RECT, SELECT_RECT, IP_LABEL_RECT, IP_RECT, SUBNET_LABEL_RECT,
                       SUBNET_RECT, GATEWAY_LABEL_RECT, GATEWAY_RECT, REFRESH_RECT});

    connect(m_engine.get(), &TerminalEngine::logLine, this,
            [this](const QString& line) { m_log->AppendLogLine(line); });

    m_testPanel = std::make_unique<SerialTestPanel>(this, SERIAL_RECT, m_engine->testMode(),
                                                    m_engine->rows());
    m_rows = std::make_unique<SerialRowsView>(m_serialPanel, m_engine->rows());
    m_testPanel->attach(*m_rows);

    m_tray = new TrayIcon(Program::Terminal, this, tray);
    setWindowIcon(TrayIcon::windowIcon(Program::Terminal));
    TrayIcon::applyTaskbarPolicy(this, m_tray->available());
    m_link = std::make_unique<ServerLinkView>(m_linkPanel, m_engine->link());
    connect(&m_engine->link(), &ServerLink::trayStateChanged, m_tray, &TrayIcon::SetTrayState);
    connect(m_link.get(), &ServerLinkView::switchedOn, m_rows.get(), &SerialRowsView::setLocked);
    m_adapters->setMainActionButton(m_link->Cmd_NIC_Connect());

    m_developer = new QLabel(this);
    m_developer->setObjectName(QStringLiteral("Lab_Developer"));
    m_developer->setGeometry(DEVELOPER_RECT);
    m_developer->setFont(SongFont(DEVELOPER_POINT_SIZE, true));

    m_save = MakeButton(this, QStringLiteral("Cmd_Save_Para"), SAVE_CAPTION, SAVE_RECT);
    connect(m_save, &QPushButton::clicked, this, &TerminalWindow::Cmd_Save_Para_Click);
    m_exit = MakeButton(this, QStringLiteral("Cmd_Exit"), SharedTexts::EXIT_CAPTION, EXIT_RECT);
    connect(m_exit, &QPushButton::clicked, this, &TerminalWindow::Cmd_Exit_Click);

    m_link->setLockedWhileOn({m_adapters->Cmd_NIC_Fresh(), m_save});
}

// The views go before the engine they mirror; the engine's last close reports to no view.
TerminalWindow::~TerminalWindow()
{
    // The lambda on logLine writes to m_log, and m_log is destroyed before m_engine because
    // members go in reverse order of declaration. Qt would cut the connection by itself only in
    // the QObject destructor, after both are gone.
    m_engine->disconnect(this);
    m_link.reset();
    m_rows.reset();
    m_testPanel.reset();
}

QString TerminalWindow::Strpath() const
{
    return m_engine->Strpath();
}

bool TerminalWindow::formLoad(SingleInstance& instance)
{
    if (m_engine->formLoad(instance) != TerminalEngine::LoadResult::Loaded) {
        ProcessExit::now(EXIT_REFUSED);
        return false;
    }
    const TerminalConfig& config = m_engine->config();
    setWindowTitle(config.Softname);
    m_developer->setText(config.Developer);
    // A refused address leaves the field as it was: 0.0.0.0; the engine takes what it shows.
    m_link->Server_IP()->setAddress(config.Server_IP);
    m_engine->link().setServerAddress(m_link->Server_IP()->Address());
    m_link->Server_Port()->setText(config.Server_Port);
    m_adapters->ListAdapters(false);
    m_tray->AddTrayIcon();
    return true;
}

void TerminalWindow::closeEvent(QCloseEvent* event)
{
    // A refused request leaves the window open and its tray icon in place.
    if (!m_engine->closeRequest()) {
        event->ignore();
        return;
    }
    // Removed before the exit call, as nothing after that call can be relied on to run.
    m_tray->RemoveTrayIcon();
    event->accept();
    ProcessExit::now(EXIT_NORMAL);
}

void TerminalWindow::Cmd_Exit_Click()
{
    // Ends directly, without the closeRequest that closeEvent waits for.
    ProcessExit::now(EXIT_NORMAL);
}

void TerminalWindow::Cmd_Save_Para_Click()
{
    m_engine->Cmd_Save_Para_Click();
}
