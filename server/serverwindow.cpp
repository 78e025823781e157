#include "serverwindow.h"

#include "activitylog.h"
#include "adapterpanel.h"
#include "alarmpanel.h"
#include "alertwindow.h"
#include "appsetup.h"
#include "dbusnotifier.h"
#include "historywindow.h"
#include "server/brokerclient.h"
#include "server/historystore.h"
#include "server/servertexts.h"
#include "serverlayout.h"
#include "servershortcuts.h"
#include "sharedtexts.h"
#include "songfont.h"
#include "terminalgrid.h"
#include "trayicon.h"
#include "widgets/panelinstance.h"
#include "widgets/xpcontainer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

using namespace ServerLayout;

namespace {
// Leaves room for the exit button, the control furthest out: it ends at x 745 (656 + 89) and y 473
// (440 + 33).
const QSize WINDOW_SIZE(751, 477);
const QRect LOG_PANEL(8, 232, 385, 201);
const QRect LOG_PANE(8, 30, 369, 164);

// In the settings panel: the adapter controls on the left, the listener on the right.
const QRect SELECT_LABEL(8, 36, 57, 17);
const QRect SELECT_LIST(72, 32, 265, 22);
const QRect IP_LABEL(8, 68, 57, 17);
const QRect IP_FIELD(72, 64, 121, 22);
const QRect SUBNET_LABEL(8, 100, 57, 17);
const QRect SUBNET_FIELD(72, 96, 121, 22);
const QRect GATEWAY_LABEL(8, 132, 57, 17);
const QRect GATEWAY_FIELD(72, 128, 121, 22);
// Ends at x 257, just left of the listen button at 264, with the same top and height so that the
// two line up.
const QRect REFRESH_BUTTON(200, 120, 57, 32);
const QRect PORT_LABEL(208, 88, 57, 17);
constexpr int LISTEN_FONT_POINTS = 9;
constexpr int PORT_FONT_POINTS = 12;
const QColor LIGHT_ORANGE(255, 224, 192);

void PaintBase(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}
} // namespace

ServerWindow::ServerWindow(AdapterSource& adapters, TrayBackend* tray, QWidget* parent,
                           DesktopNotifier* notifier)
    : QWidget(parent), m_notifier(notifier)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(ServerTexts::WINDOW_TITLE);
    SetupMainWindow(this, WINDOW_SIZE);

    XPContainer* connectionsPanel =
        MakePanel(this, PanelInstance::ServerConnections, CONNECTIONS_PANEL);
    m_grid = new TerminalGrid(connectionsPanel);
    m_grid->setGeometry(GRID);
    m_grid->setAccessibleName(connectionsPanel->Caption());
    connect(m_grid, &TerminalGrid::Click, this, &ServerWindow::Grid_Mach_Click);

    XPContainer* logPanel = MakePanel(this, PanelInstance::ServerLog, LOG_PANEL);
    m_log = std::make_unique<ActivityLog>(logPanel, ActivityLog::SERVER_LIMIT);
    m_log->place(LOG_PANE);
    m_log->pane()->setAccessibleName(logPanel->Caption());

    XPContainer* settingsPanel = MakePanel(this, PanelInstance::ServerParameters, SETTINGS_PANEL);
    m_adapters = new AdapterPanel(Program::Server, *m_log, adapters, settingsPanel);
    m_portLabel = new QLabel(SharedTexts::PORT_LABEL, settingsPanel);
    m_portLabel->setGeometry(PORT_LABEL);
    m_port = new QLineEdit(m_engine.portText(), settingsPanel);
    m_port->setObjectName(QStringLiteral("Txt_NIC_Port"));
    m_port->setGeometry(PORT_FIELD);
    m_portLabel->setBuddy(m_port);
    m_port->setAlignment(Qt::AlignCenter);
    m_port->setFont(SongFont(PORT_FONT_POINTS, true));
    PaintBase(m_port, LIGHT_ORANGE);
    connect(m_port, &QLineEdit::textChanged, &m_engine, &ServerEngine::setPortText);
    m_listen = new QPushButton(m_engine.listenCaption(), settingsPanel);
    m_listen->setObjectName(QStringLiteral("Cmd_NIC_Listen"));
    m_listen->setGeometry(LISTEN_BUTTON);
    m_listen->setFont(SongFont(LISTEN_FONT_POINTS, true));
    connect(m_listen, &QPushButton::clicked, this, &ServerWindow::Cmd_NIC_Listen_Click);
    m_adapters->place({SELECT_LABEL, SELECT_LIST, IP_LABEL, IP_FIELD, SUBNET_LABEL, SUBNET_FIELD,
                       GATEWAY_LABEL, GATEWAY_FIELD, REFRESH_BUTTON});
    m_adapters->setMainActionButton(m_listen);

    XPContainer* alarmsPanel = MakePanel(this, PanelInstance::ServerAlarm, ALARMS_PANEL);
    m_alarms = new AlarmPanel(alarmsPanel);
    connect(m_alarms, &AlarmPanel::commandPressed, &m_engine, &ServerEngine::Com_Sg_Send_Click);
    connect(&m_engine, &ServerEngine::rowPicked, m_alarms, &AlarmPanel::showPickedRow);
    connect(&m_engine, &ServerEngine::rowRefused, m_alarms, &AlarmPanel::hidePickedRow);
    connect(&m_engine, &ServerEngine::pickedSlotChanged, m_alarms, &AlarmPanel::showPickedSlot);
    connect(m_alarms, &AlarmPanel::unitPicked, &m_engine, &ServerEngine::pickUnit);
    connect(&m_engine, &ServerEngine::pickedUnitChanged, m_alarms, &AlarmPanel::showPickedUnit);
    connect(&m_engine, &ServerEngine::deliveryLineChanged, m_alarms, &AlarmPanel::showDeliveryLine);
    connect(&m_engine, &ServerEngine::unitHealthChanged, this,
            [this](int slot, int unit, UnitHealth health) {
                if (slot == m_engine.pickedSlot())
                    m_alarms->showUnitHealth(unit, health);
            });
    connect(&m_engine, &ServerEngine::pickedSlotChanged, this, [this](int slot) {
        for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit)
            m_alarms->showUnitHealth(unit, m_engine.unitHealth(slot, unit));
        showNames(slot);
    });

    m_exit = new QPushButton(SharedTexts::EXIT_CAPTION, this);
    m_exit->setObjectName(QStringLiteral("Cmd_Exit"));
    m_exit->setGeometry(EXIT_BUTTON);
    connect(m_exit, &QPushButton::clicked, this, &ServerWindow::Cmd_Exit_Click);

    m_tray = new TrayIcon(Program::Server, this, tray);
    setWindowIcon(TrayIcon::windowIcon(Program::Server));
    TrayIcon::applyTaskbarPolicy(this, m_tray->available());

    connect(&m_engine, &ServerEngine::logLine, this,
            [this](const QString& line) { m_log->AppendLogLine(line); });
    connect(&m_engine, &ServerEngine::listenSwitchChanged, this, &ServerWindow::showListenSwitch);
    connect(&m_engine, &ServerEngine::trayStateChanged, m_tray, &TrayIcon::SetTrayState);
    connect(&m_engine, &ServerEngine::alert, m_tray, &TrayIcon::showMessage);
    ConnectionTable& table = m_engine.connections();
    connect(&table, &ConnectionTable::slotAccepted, m_grid, &TerminalGrid::showConnection);
    connect(&table, &ConnectionTable::slotFreed, m_grid, &TerminalGrid::clearConnection);
    connect(&table, &ConnectionTable::alarmCountAnnounced, m_grid, &TerminalGrid::showAlarmCount);
    connect(&table, &ConnectionTable::slotSecured, m_grid, &TerminalGrid::showSecurity);
    // Names settle a second after the announcement, maybe after the row was picked.
    connect(&table, &ConnectionTable::terminalIdentified, this, [this](int slot) {
        m_grid->showNames(slot, m_engine.rowDescription(slot));
        if (slot == m_engine.pickedSlot())
            showNames(slot);
    });

    if (!m_notifier)
        m_notifier = new DbusNotifier(ServerTexts::WINDOW_TITLE, this);
    m_alertList.follow(m_engine);
    m_alertWindow = std::make_unique<AlertWindow>(m_alertList);
    m_alertWindow->setWindowIcon(windowIcon());
    connect(&m_alertList, &AlertList::raised, this, &ServerWindow::announceAlert);
    connect(&m_alertList, &AlertList::changed, this, &ServerWindow::showAlertState);
    connect(&m_engine, &ServerEngine::unitHealthChanged, this, &ServerWindow::showAlertState);
    connect(&table, &ConnectionTable::slotAccepted, this, &ServerWindow::showAlertState);
    m_tray->addMenuEntry(ServerTexts::ALERT_TRAY_ENTRY, [this] { m_alertWindow->open(); });
    // From every window of the program, the alert window's own included.
    auto* alertKey = new QShortcut(ServerShortcuts::ALERT_WINDOW, this);
    alertKey->setContext(Qt::ApplicationShortcut);
    connect(alertKey, &QShortcut::activated, this, [this] { m_alertWindow->open(); });
    auto* historyKey = new QShortcut(ServerShortcuts::HISTORY_VIEWER, this);
    historyKey->setContext(Qt::ApplicationShortcut);
    connect(historyKey, &QShortcut::activated, this, &ServerWindow::historyViewerRequested);
    // The history beside the window, so the window's own layout stays as it is.
    m_tray->addMenuEntry(ServerTexts::HISTORY_TITLE, [this] { showHistory(); });
    connect(this, &ServerWindow::historyViewerRequested, this, &ServerWindow::showHistory);
}

void ServerWindow::watchBroker(BrokerClient& broker)
{
    connect(&broker, &BrokerClient::disconnected, &m_alertList,
            [this](const QString& reason) { m_alertList.setBrokerLost(true, reason); });
    connect(&broker, &BrokerClient::connected, &m_alertList,
            [this] { m_alertList.setBrokerLost(false, QString()); });
}

void ServerWindow::announceAlert(const AlertList::Alert& alert)
{
    m_alertWindow->showAlert(alert);
    QApplication::alert(this);
    const QString text = AlertList::Describe(alert);
    if (m_tray->shown() && m_tray->available()) {
        // The engine's own alerts already went to the tray as its balloon.
        if (alert.source == AlertList::Source::Broker || alert.source == AlertList::Source::History)
            m_tray->showMessage(ServerTexts::ALERT_NOTIFY_SUMMARY, text, true);
    } else if (m_notifier->available()) {
        m_notifier->notify(ServerTexts::ALERT_NOTIFY_SUMMARY, text, true);
    }
    if (m_alertSound)
        m_alertSound();
}

void ServerWindow::showAlertState()
{
    setWindowTitle(
        ServerTexts::AlertCaption(ServerTexts::WINDOW_TITLE, m_alertList.unacknowledgedCount()));
    for (int row = 1; row <= ConnectionTable::Svr_Num; ++row)
        m_grid->showAlertMark(row, m_alertList.slotFaults(m_engine, row));
}

ServerWindow::~ServerWindow()
{
    // The engine outlives the grid and the log it reports to: cut it off first.
    disconnect(&m_engine, nullptr, nullptr, nullptr);
    disconnect(&m_engine.connections(), nullptr, nullptr, nullptr);
    disconnect(&m_alertList, nullptr, nullptr, nullptr);
    m_engine.connections().closeAll();
}

bool ServerWindow::formLoad(bool anotherCopyRunning)
{
    if (!m_engine.formLoad(anotherCopyRunning))
        return false;
    m_grid->Grid_Mach_Format(ConnectionTable::Svr_Num);
    m_adapters->ListAdapters(false);
    m_tray->AddTrayIcon();
    return true;
}

// Serves the button and also a direct call at start; the address is read from the panel at that
// moment, so the adapters must have been listed before.
void ServerWindow::Cmd_NIC_Listen_Click()
{
    m_engine.Cmd_NIC_Listen_Click(shownAddress());
}

void ServerWindow::showNames(int slot)
{
    std::array<QString, ALARM_UNIT_COUNT> units;
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit)
        units[size_t(unit - 1)] = m_engine.unitDescription(slot, unit);
    m_alarms->showNames(m_engine.rowDescription(slot), units);
}

// Address choice, refresh and port are locked while listening, so that what is shown stays what
// was used. The listen button itself stays enabled, since it also switches listening off.
void ServerWindow::showListenSwitch(bool on)
{
    m_listen->setText(m_engine.listenCaption());
    m_adapters->Cmd_NIC_Fresh()->setEnabled(!on);
    m_port->setEnabled(!on);
    m_adapters->Combo_NIC_Select()->setEnabled(!on);
}

QString ServerWindow::shownAddress() const
{
    return m_adapters->Txt_NIC_IP()->text().trimmed();
}

// Goes through closeEvent, so the button gets the same question to the engine as the window's own
// close control.
void ServerWindow::Cmd_Exit_Click()
{
    close();
}

// Changes nothing on screen itself; the panel follows when the engine answers with rowPicked or
// rowRefused.
void ServerWindow::Grid_Mach_Click(int row)
{
    m_engine.pickRow(row);
}

void ServerWindow::setHistory(HistoryStore* store)
{
    if (m_historyStore)
        disconnect(m_historyStore, nullptr, &m_alertList, nullptr);
    m_historyStore = store;
    delete m_history;
    m_history = nullptr;
    // A store that cannot be written is an alert until it writes again.
    if (store) {
        connect(store, &HistoryStore::failingChanged, &m_alertList, &AlertList::setHistoryFailing);
        if (store->isFailing())
            m_alertList.setHistoryFailing(true, store->lastError());
    }
}

HistoryWindow* ServerWindow::showHistory()
{
    if (!m_historyStore)
        return nullptr;
    if (!m_history)
        m_history = new HistoryWindow(*m_historyStore, this);
    m_history->search();
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
    return m_history;
}

void ServerWindow::closeEvent(QCloseEvent* event)
{
    if (!m_engine.closeRequest()) {
        event->ignore();
        return;
    }
    m_tray->RemoveTrayIcon();
    m_alertWindow->hide();
    event->accept();
}
