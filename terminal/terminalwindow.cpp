#include "terminalwindow.h"

#include "activitylog.h"
#include "adapterpanel.h"
#include "appsetup.h"
#include "ipbox.h"
#include "leadingnumber.h"
#include "messageboxes.h"
#include "panelinstance.h"
#include "processexit.h"
#include "regionaldatetime.h"
#include "serialportmanager.h"
#include "serialtestpanel.h"
#include "serverlink.h"
#include "singleinstance.h"
#include "songfont.h"
#include "terminalconfig.h"
#include "terminaltexts.h"
#include "trayicon.h"
#include "xpcontainer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace TerminalTexts;

namespace {
const QSize WINDOW_SIZE(758, 496);
const QRect NETWORK_RECT(8, 8, 369, 137);
const QRect SERVER_LINK_RECT(384, 8, 369, 137);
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
const QRect REFRESH_RECT(262, 97, 95, 33);

QPushButton* makeButton(QWidget* window, const QString& name, const QString& caption,
                        const QRect& geometry)
{
    auto* button = new QPushButton(caption, window);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}
} // namespace

TerminalWindow::TerminalWindow(AdapterSource& adapters, TrayBackend* tray, SerialPortFactory& ports,
                               Pinger& pinger, const QString& programDir, QWidget* parent)
    : QWidget(parent),
      m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir),
      m_ini(m_programDir), m_portFactory(ports)
{
    setObjectName(QStringLiteral("frm_main"));
    SetupMainWindow(this, WINDOW_SIZE);

    m_networkPanel = MakePanel(this, PanelInstance::TerminalNetwork, NETWORK_RECT);
    m_linkPanel = MakePanel(this, PanelInstance::TerminalServerLink, SERVER_LINK_RECT);
    m_logPanel = MakePanel(this, PanelInstance::TerminalLog, LOG_PANEL_RECT);
    m_serialPanel = MakePanel(this, PanelInstance::TerminalSerial, SERIAL_RECT);

    m_log = std::make_unique<ActivityLog>(m_logPanel, ActivityLog::TERMINAL_LIMIT);
    m_log->place(LOG_PANE_RECT);

    m_adapters = new AdapterPanel(Program::Terminal, *m_log, adapters, m_networkPanel);
    placeAdapterControls();

    m_testPanel = std::make_unique<SerialTestPanel>(this, SERIAL_RECT, *m_log);
    m_rows = std::make_unique<SerialPortManager>(m_serialPanel, m_testPanel->Txt_Send(),
                                                 m_testPanel->Rev_Data(), *m_log);
    m_testPanel->attach(*m_rows);

    m_tray = new TrayIcon(Program::Terminal, this, tray);
    setWindowIcon(TrayIcon::windowIcon(Program::Terminal));
    TrayIcon::applyTaskbarPolicy(this, m_tray->available());
    m_link = std::make_unique<ServerLink>(m_linkPanel, *m_rows, m_testPanel->Txt_Send(), *m_log,
                                          pinger, *m_tray);
    m_adapters->setMainActionButton(m_link->Cmd_NIC_Connect());

    m_developer = new QLabel(this);
    m_developer->setObjectName(QStringLiteral("Lab_Developer"));
    m_developer->setGeometry(DEVELOPER_RECT);
    m_developer->setFont(SongFont(DEVELOPER_POINT_SIZE, true));

    m_save = makeButton(this, QStringLiteral("Cmd_Save_Para"), SAVE_CAPTION, SAVE_RECT);
    connect(m_save, &QPushButton::clicked, this, &TerminalWindow::Cmd_Save_Para_Click);
    m_exit = makeButton(this, QStringLiteral("Cmd_Exit"), EXIT_CAPTION, EXIT_RECT);
    connect(m_exit, &QPushButton::clicked, this, &TerminalWindow::Cmd_Exit_Click);

    m_link->setLockedWhileOn({m_adapters->Cmd_NIC_Fresh(), m_save});
}

TerminalWindow::~TerminalWindow() = default;

void TerminalWindow::placeAdapterControls()
{
    m_adapters->selectLabel()->setGeometry(SELECT_LABEL_RECT);
    m_adapters->Combo_NIC_Select()->setGeometry(SELECT_RECT);
    m_adapters->ipLabel()->setGeometry(IP_LABEL_RECT);
    m_adapters->Txt_NIC_IP()->setGeometry(IP_RECT);
    m_adapters->subnetLabel()->setGeometry(SUBNET_LABEL_RECT);
    m_adapters->Txt_NIC_IPSUB()->setGeometry(SUBNET_RECT);
    m_adapters->gatewayLabel()->setGeometry(GATEWAY_LABEL_RECT);
    m_adapters->Txt_NIC_Wingate()->setGeometry(GATEWAY_RECT);
    m_adapters->Cmd_NIC_Fresh()->setGeometry(REFRESH_RECT);
}

QString TerminalWindow::StartLine(const QDateTime& when)
{
    return START_BEFORE + RegionalDateTime(when) + START_AFTER;
}

bool TerminalWindow::Form_Load(SingleInstance& instance)
{
    if (!instance.acquire()) {
        MessageBoxes::show(SECOND_COPY, SECOND_COPY_TITLE, MessageBoxes::Icon::Stop);
        ProcessExit::now(EXIT_REFUSED);
        return false;
    }
    m_log->AppendLogLine(StartLine(QDateTime::currentDateTime()));

    m_strpath = Pub_Ini::configPath(m_programDir);
    if (!QFileInfo(m_strpath).isFile()) {
        MessageBoxes::show(CONFIG_MISSING, CONFIG_MISSING_TITLE, MessageBoxes::Icon::Stop);
        ProcessExit::now(EXIT_REFUSED);
        return false;
    }

    const TerminalConfig config = TerminalConfig::read(m_ini, m_strpath);
    setWindowTitle(config.Softname);
    m_developer->setText(config.Developer);
    // A refused address leaves the field as it was: 0.0.0.0.
    m_link->Server_IP()->setAddress(config.Server_IP);
    m_link->Server_Port()->setText(config.Server_Port);
    m_rows->LoadRows(config.rows);
    m_rows->CreatePorts(m_portFactory);
    m_adapters->ListAdapters(false);
    m_tray->AddTrayIcon();
    return true;
}

void TerminalWindow::closeEvent(QCloseEvent* event)
{
    if (MessageBoxes::show(CLOSE_QUESTION, SYSTEM_TITLE, MessageBoxes::Icon::Question,
                           MessageBoxes::Buttons::YesNo) != MessageBoxes::Answer::Yes) {
        event->ignore();
        return;
    }
    m_link->CloseSocket();
    m_rows->CloseAllPorts();
    m_tray->RemoveTrayIcon();
    event->accept();
    ProcessExit::now(EXIT_NORMAL);
}

void TerminalWindow::Cmd_Exit_Click()
{
    ProcessExit::now(EXIT_NORMAL);
}

void TerminalWindow::Cmd_Save_Para_Click()
{
    if (MessageBoxes::show(SAVE_QUESTION, SYSTEM_TITLE, MessageBoxes::Icon::Question,
                           MessageBoxes::Buttons::YesNo) != MessageBoxes::Answer::Yes)
        return;
    // Every write is tried; the operator hears once if any of them did not reach the file.
    bool allStored = true;
    const auto write = [this, &allStored](const QString& section, const QString& key,
                                          const QString& value) {
        if (!m_ini.Ini_Write(m_strpath, section, key, value))
            allStored = false;
    };
    write(SECTION_SYSTEM, KEY_SERVER_IP, m_link->Server_IP()->Address());
    write(SECTION_SYSTEM, KEY_SERVER_PORT,
          DecimalText(LeadingNumber(m_link->Server_Port()->text())));
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        const QString section = TerminalConfig::comSection(row);
        write(section, KEY_ENABLED,
              m_rows->Chk_Com_Sel(row)->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        write(section, KEY_COM_NUM, m_rows->Comb_Com_Num(row)->currentText());
        write(section, KEY_COM_BPS, m_rows->Comb_Com_Bps(row)->currentText());
    }
    if (!allStored)
        MessageBoxes::show(SAVE_FAILED, SAVE_FAILED_TITLE, MessageBoxes::Icon::Stop);
}
