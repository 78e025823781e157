#include "systemtraybackend.h"

SystemTrayBackend::SystemTrayBackend(QObject* parent) : TrayBackend(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayBackend::trayIconActivated);
}

void SystemTrayBackend::show(const QIcon& icon, const QString& tip)
{
    // Set before show(): Qt warns when a tray icon is shown with no icon set. On later calls the
    // visible icon just changes.
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip);
    m_icon.show();
}

void SystemTrayBackend::hide()
{
    m_icon.hide();
}

bool SystemTrayBackend::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayBackend::showMessage(const QString& title, const QString& text, bool warning)
{
    m_icon.showMessage(title, text,
                       warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void SystemTrayBackend::setMenuEntries(const QStringList& entries)
{
    m_menu.clear();
    for (int index = 0; index < entries.size(); ++index)
        connect(m_menu.addAction(entries.at(index)), &QAction::triggered, this,
                [this, index] { emit menuEntryChosen(index); });
    m_icon.setContextMenu(entries.isEmpty() ? nullptr : &m_menu);
}

void SystemTrayBackend::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A double click ends in a left-button release too; the right button opens the icon's menu
    // (Qt shows it), the middle button does nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit leftClicked();
}
