#pragma once

#include <QMargins>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

// What the window manager made of the windows on a display, read with xprop and xwininfo;
// and the user's minimise and clicks, through xdotool.
class WindowInspector
{
public:
    static constexpr int COMMAND_WAIT = 5000; // milliseconds for one xprop, xwininfo or xdotool

    explicit WindowInspector(const QString& display);

    // Whether an EWMH window manager has announced itself on the root window.
    bool managerRunning();
    // Removes the root window's properties an ended manager left (its check window, the work
    // area), so that managerRunning() waits for the next one.
    void forgetManager();
    // The desktop's work area (the screen less the panels' struts); invalid when unknown.
    QRect workArea();
    // The largest window of process pid with this title: the main window, not its tray icon.
    QString mainWindow(qint64 pid, const QString& title);
    // Another visible window of process pid than main: its tray icon; empty when none.
    QString otherWindow(qint64 pid, const QString& main);
    // Whether the window is minimised (ICCCM iconic state).
    bool iconic(const QString& window);
    bool minimise(const QString& window);
    // A left click at window coordinates.
    bool click(const QString& window, const QPoint& at);
    // The atoms in the window's _NET_WM_STATE.
    QStringList states(const QString& window);
    // The atoms in the window's _NET_WM_ALLOWED_ACTIONS: what its frame offers.
    QStringList allowedActions(const QString& window);
    // The frame around the client, from _NET_FRAME_EXTENTS; null while not framed.
    QMargins frameExtents(const QString& window);
    // The client area in root coordinates; invalid when unknown.
    QRect clientGeometry(const QString& window);
    // The visible window of process pid (0: of any process, for programs that do not say
    // theirs) with exactly this title; empty when none.
    QString visibleWindow(qint64 pid, const QString& title);
    // The managed windows from bottom to top (_NET_CLIENT_LIST_STACKING), as numbers.
    QList<qulonglong> stacking();
    // Whether the window asks for attention: the ICCCM urgency hint or the EWMH state.
    bool urgent(const QString& window);
    QString title(const QString& window);
    // Gives the window the keyboard and waits until it has it.
    bool activate(const QString& window);
    // Keys as xdotool names them ("alt+a"), to the window with the keyboard.
    bool key(const QString& keys);

private:
    // The atoms xprop lists for the window's ATOM property, or none.
    QStringList atoms(const QString& window, const QString& property);
    // The program's standard output; ok tells whether it ended with exit code 0.
    QString run(const QString& program, const QStringList& arguments, bool* ok = nullptr);
    // The numbers after '=' in xprop's line for property, or none.
    QList<int> cardinals(const QStringList& target, const QString& property);

    QProcessEnvironment m_environment;
};
