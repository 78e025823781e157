#include "trayicon.h"

#include "programicons.h"
#include "sharedtexts.h"
#include "systemtraybackend.h"
#include "taskbarhint.h"

#include <QWidget>

TrayIcon::TrayIcon(Program program, QWidget* window, TrayBackend* backend)
    : QObject(window), m_program(program), m_window(window),
      m_backend(backend ? backend : new SystemTrayBackend(this))
{
    connect(m_backend, &TrayBackend::leftClicked, this, &TrayIcon::trayLeftClick);
    connect(m_backend, &TrayBackend::menuEntryChosen, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_menuActions.size())
            m_menuActions[size_t(index)]();
    });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::AddTrayIcon()
{
    m_state = TrayState::Idle;
    m_tip = ApplicationTitle(m_program).left(TIP_LENGTH);
    showIcon();
}

void TrayIcon::SetTrayState(TrayState state)
{
    m_state = state;
    m_tip = versionTip(m_program).left(TIP_LENGTH);
    // Re-created rather than changed in place, as the shell's icon is.
    m_backend->hide();
    showIcon();
}

void TrayIcon::RemoveTrayIcon()
{
    m_backend->hide();
    m_shown = false;
}

void TrayIcon::showMessage(const QString& title, const QString& text, bool warning)
{
    // Without a tray there is nowhere to show it: the window's notes take over.
    if (m_shown && m_backend->available())
        m_backend->showMessage(title, text, warning);
}

void TrayIcon::addMenuEntry(const QString& text, std::function<void()> action)
{
    m_menuEntries << text;
    m_menuActions.push_back(std::move(action));
    m_backend->setMenuEntries(m_menuEntries);
}

bool TrayIcon::available() const
{
    return m_backend->available();
}

QIcon TrayIcon::stateIcon(Program program, TrayState state)
{
    return StateIcon(program, state);
}

QIcon TrayIcon::windowIcon(Program program)
{
    return WindowIcon(program);
}

QString TrayIcon::versionTip(Program program)
{
    return SharedTexts::VersionTip(ApplicationTitle(program), VERSION_MAJOR, VERSION_MINOR,
                                   VERSION_REVISION);
}

void TrayIcon::applyTaskbarPolicy(QWidget* window, bool trayAvailable)
{
    // Qt's only way off the taskbar is a tool window, which changes the window's type and loses
    // the minimise button; taskbars go by the EWMH skip-taskbar state, so that is set directly.
    if (trayAvailable)
        TaskbarHint::install(window);
}

void TrayIcon::showIcon()
{
    m_backend->show(stateIcon(m_program, m_state), m_tip);
    m_shown = true;
}

void TrayIcon::trayLeftClick()
{
    if (!m_window)
        return;
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}
