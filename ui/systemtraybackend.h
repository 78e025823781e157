#pragma once

#include "trayicon.h"

#include <QMenu>
#include <QSystemTrayIcon>

// The desktop's real tray through QSystemTrayIcon; a left click or double click is reported.
class SystemTrayBackend : public TrayBackend
{
    Q_OBJECT
public:
    explicit SystemTrayBackend(QObject* parent = nullptr);

    void show(const QIcon& icon, const QString& tip) override;
    void hide() override;
    bool available() const override;
    void showMessage(const QString& title, const QString& text, bool warning) override;
    void setMenuEntries(const QStringList& entries) override;

    QSystemTrayIcon* icon() { return &m_icon; }

private:
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon m_icon;
    QMenu m_menu;
};
