/*
 * Records what the tray icon should look like, as a state number, a tip and a shown flag, without
 * calling the backend. Adding starts at state 1 with the bare title as tip; a later state change
 * replaces the tip with the title and version.
 */
#include "trayicon.h"

#include <QWidget>

// Placeholder until the tray's behaviour lands: state and tip are kept, nothing is shown.
TrayIcon::TrayIcon(Program program, QWidget* window, TrayBackend* backend)
    : QObject(window), m_program(program), m_window(window), m_backend(backend)
{
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::AddTrayIcon()
{
    m_state = 1;
    m_tip = ApplicationTitle(m_program);
    m_shown = true;
}

void TrayIcon::SetTrayState(int state)
{
    m_state = state;
    m_tip = versionTip(m_program);
}

void TrayIcon::RemoveTrayIcon()
{
    // State and tip survive removal; only the flag changes.
    m_shown = false;
}

QIcon TrayIcon::stateIcon(Program, int)
{
    return {};
}

QString TrayIcon::versionTip(Program program)
{
    return ApplicationTitle(program) + QStringLiteral("(版本 %1.%2.%3)")
                                           .arg(VERSION_MAJOR)
                                           .arg(VERSION_MINOR)
                                           .arg(VERSION_REVISION);
}

void TrayIcon::restoreWindow()
{
    // showNormal() also takes the window out of the minimized or maximized state.
    if (m_window)
        m_window->showNormal();
}
