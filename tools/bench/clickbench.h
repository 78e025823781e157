#pragma once

#include "childprogram.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <vector>

class Xdotool;

// Click to bytes on the wire: quillon_server's command buttons and a bare Qt button, both on
// the virtual display at once and clicked the same way in alternating blocks, with the
// benchmark as their TCP peer (for the server a fake terminal that announced FA010102).
// Clicks alternating between the two programs one by one lose about a third of the clicks
// under Xvfb without a window manager; blocks lose none.
class ClickBench
{
public:
    static constexpr int CLICKS = 120;      // of each
    static constexpr int PRESS_SETTLE = 30; // milliseconds between press and release
    static constexpr int AFTER_CLICK = 40;  // milliseconds before the next press
    static constexpr int BYTES_WAIT = 2000; // milliseconds before a click counts as lost
    static constexpr int WINDOW_WAIT = 10000;
    static constexpr int GUI_SETTLE = 400; // milliseconds for a set-up click to take effect

    struct Result
    {
        std::vector<double> samplesMs;
        int lost = 0;
        int wrong = 0;
        QString error;
    };

    ClickBench(Xdotool& xdotool, const QString& display, const QString& logDirectory)
        : m_xdotool(xdotool), m_display(display), m_logDirectory(logDirectory)
    {
    }
    ~ClickBench();

    // 开始侦听 on a fresh port, the fake terminal, row 1, unit 1; the bare button connected.
    // False with the reason in the results' error.
    bool setUp(const QString& serverPath, const QString& buttonPath);
    // Blocks of the server's six command buttons and six clicks on the bare button in turn.
    void run();
    const Result& server() const { return m_server; }
    const Result& bare() const { return m_bare; }

private:
    bool setUpServer(const QString& serverPath);
    bool setUpButton(const QString& buttonPath);
    void clickOnce(const QString& window, const QPoint& at, const QByteArray& expected, int socket,
                   Result* result);
    QStringList environment(const QString& runtimeDirectory) const;

    Xdotool& m_xdotool;
    QString m_display;
    QString m_logDirectory;
    QTemporaryDir m_dir;
    ChildProgram m_serverProgram;
    ChildProgram m_buttonProgram;
    QString m_serverWindow;
    QString m_buttonWindow;
    int m_serverSocket = -1;
    int m_buttonSocket = -1;
    Result m_server;
    Result m_bare;
};
