#pragma once

#include "program.h"
#include "traystate.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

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
    // A passing message beside the icon; warning: a fault, else news.
    virtual void showMessage(const QString& title, const QString& text, bool warning) = 0;
    // The entries of the icon's menu, in order; none: no menu.
    virtual void setMenuEntries(const QStringList& entries) = 0;
signals:
    void leftClicked();
    // The menu entry at this index was chosen.
    void menuEntryChosen(int index);
};

// The program's one tray icon, in the state its engine reports.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int TIP_LENGTH = 63; // characters, as the shell's tip field holds

    // backend nullptr: the real QSystemTrayIcon. The window is restored on a left click.
    TrayIcon(Program program, QWidget* window, TrayBackend* backend = nullptr);
    ~TrayIcon() override;

    void AddTrayIcon();
    void SetTrayState(TrayState state);
    void RemoveTrayIcon();
    // A message beside the icon while it is shown on a tray; nothing otherwise.
    void showMessage(const QString& title, const QString& text, bool warning);
    // Adds an entry to the icon's menu; chosen, it runs action.
    void addMenuEntry(const QString& text, std::function<void()> action);

    TrayState state() const { return m_state; }
    QString tip() const { return m_tip; }
    bool shown() const { return m_shown; }
    // Whether the desktop has a tray to show the icon in.
    bool available() const;
    // The picture of a state for this program.
    static QIcon stateIcon(Program program, TrayState state);
    // The main window's own icon, a third picture never shown in the tray.
    static QIcon windowIcon(Program program);
    // The title with the version tail "(版本 1.0.0)".
    static QString versionTip(Program program);
    // Drops the window's taskbar entry only where a tray can bring it back and the platform has
    // a clean way to do it (X11: the skip-taskbar state); elsewhere the entry stays so that a
    // minimised window can return.
    static void applyTaskbarPolicy(QWidget* window, bool trayAvailable);

private:
    void trayLeftClick();
    void showIcon();

    Program m_program;
    QWidget* m_window = nullptr;
    TrayBackend* m_backend = nullptr;
    TrayState m_state = TrayState::Idle;
    QString m_tip;
    bool m_shown = false;
    QStringList m_menuEntries;
    std::vector<std::function<void()>> m_menuActions;
};
