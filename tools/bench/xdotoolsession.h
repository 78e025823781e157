#pragma once

#include "childprogram.h"

#include <QPoint>
#include <QString>
#include <cstdint>
#include <sys/types.h>

// The user's hand on the virtual display: one long-running "xdotool -" that takes commands
// line by line, so that a click costs a pipe write and not a program start.
class XdotoolSession
{
public:
    static constexpr int COMMAND_WAIT = 5000; // milliseconds for xdotool to answer
    static constexpr int WINDOW_POLL = 100;   // milliseconds between looks for a window

    bool start(const QString& display, const QString& logDirectory, QString* error);
    // The visible window of process pid titled exactly title; empty when none shows in time.
    QString findWindow(pid_t pid, const QString& title, int timeout);
    bool click(const QString& window, const QPoint& at);
    // Places the window on the screen; without a window manager nothing else moves it.
    bool move(const QString& window, const QPoint& to);
    bool typeInto(const QString& window, const QString& keys, const QString& text);
    // Moves to the point, presses the button and waits until the X server has it; then,
    // settle milliseconds later, releases it. Returns when the release left for xdotool
    // (0 on failure): the moment a click happens for the program under the pointer.
    std::int64_t pressAndRelease(const QString& window, const QPoint& at, int settle);

private:
    bool send(const QString& lines);
    // A query that answers one line: everything sent before has reached the X server.
    bool sync();

    ChildProgram m_xdotool;
    QString m_display;
    QString m_logDirectory;
};
