#pragma once

#include "childprogram.h"

#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

// The user's hands on the virtual display: windows found by process and title, clicks at
// window coordinates, keys, and pictures of windows. Each command runs an xdotool of its own
// and waits keep the test's event loop going; after startSession the commands go line by line
// to one long-running "xdotool -", so that a click costs a pipe write and not a program start,
// and every wait sleeps in poll() (the benchmark's way: it runs no event loop).
class Xdotool
{
public:
    static constexpr int COMMAND_WAIT = 5000; // milliseconds for one xdotool or import run
    static constexpr int POLL = 100;          // milliseconds between looks for a window

    explicit Xdotool(const QString& display);

    // Starts the long-running xdotool; its messages go to logPath. False with a reason.
    bool startSession(const QString& logPath, QString* error);

    // The visible window of process pid whose title is exactly title; empty when none shows
    // within timeout milliseconds.
    QString findWindow(qint64 pid, const QString& title, int timeout);
    // Every visible window of process pid.
    QStringList windowsOf(qint64 pid);
    bool click(const QString& window, const QPoint& at);
    // Places the window on the screen; without a window manager nothing else moves it.
    bool move(const QString& window, const QPoint& to);
    // Gives the window the keyboard (there is no window manager to do it) and types keys.
    bool key(const QString& window, const QString& keys);
    bool type(const QString& window, const QString& text);
    // Moves to the point, presses the button and waits until the X server has it; then,
    // settle milliseconds later, releases it and returns as the release leaves for the X
    // server (in a session without waiting for it): the caller's clock taken right after is
    // the moment of the click for the program under the pointer.
    bool pressAndRelease(const QString& window, const QPoint& at, int settle);
    // Inner size of the window; invalid when unknown.
    QSize size(const QString& window);
    bool screenshot(const QString& window, const QString& path);

    // The last command's failure, for messages.
    QString lastError() const { return m_lastError; }

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    // One xdotool command: its own program, or a line to the session and a query answered
    // after it (everything before has reached the X server); sync false: the line only.
    bool xdotool(const QStringList& arguments, bool sync = true);
    bool sendLine(const QStringList& arguments);
    bool syncSession();
    bool focus(const QString& window);
    void pause(int milliseconds);

    QProcessEnvironment m_environment;
    ChildProgram m_session;
    bool m_inSession = false;
    QString m_lastError;
};
