#pragma once

#include "program.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QWidget;

// The seam over the desktop's tray: show an icon with a tip, hide it, report left clicks.
class TrayBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void show(const QIcon& icon, const QString& tip) = 0;
    virtual void hide() = 0;
    // Whether the desktop has a tray at all; without one the window keeps its taskbar entry.
    virtual bool available() const = 0;
signals:
    void leftClicked();
};

// The program's one tray icon: red (1) while idle, green (2) while its main activity is on.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // backend nullptr: the real QSystemTrayIcon. The window is restored on a left click.
    TrayIcon(Program program, QWidget* window, TrayBackend* backend = nullptr);
    ~TrayIcon() override;

    void AddTrayIcon();
    void SetTrayState(int state);
    void RemoveTrayIcon();

    int state() const { return m_state; }
    QString tip() const { return m_tip; }
    bool shown() const { return m_shown; }
    // The picture of a state (1 or 2) for this program.
    static QIcon stateIcon(Program program, int state);
    // The title with the version tail "(版本 1.0.0)".
    static QString versionTip(Program program);

private:
    void restoreWindow();

    Program m_program;
    QWidget* m_window = nullptr;
    TrayBackend* m_backend = nullptr;
    int m_state = 1;
    QString m_tip;
    bool m_shown = false;
};
