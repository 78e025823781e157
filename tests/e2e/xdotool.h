#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

// The user's hands on the virtual display: windows found by process and title, clicks at
// window coordinates, keys, and pictures of windows.
class Xdotool
{
public:
    static constexpr int COMMAND_WAIT = 5000; // milliseconds for one xdotool or import run
    static constexpr int POLL = 100;          // milliseconds between looks for a window

    explicit Xdotool(const QString& display);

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
    // Inner size of the window; invalid when unknown.
    QSize size(const QString& window);
    bool screenshot(const QString& window, const QString& path);

    // The last command's failure, for messages.
    QString lastError() const { return m_lastError; }

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    bool focus(const QString& window);

    QProcessEnvironment m_environment;
    QString m_lastError;
};
