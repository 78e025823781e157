#pragma once

#include "childprogram.h"
#include "ptyunit.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

class Xdotool;

// The operator's press to the alarm panel's line "已执行": quillon_server under Xvfb, a headless
// quillon_terminal connected to it, and alarm unit 1 a pty the benchmark answers at once with
// the acknowledgement. The press is the release of the mouse button; the line is the moment
// the server sets labSgState, from the server's lasting log ("alarm panel state line: …",
// local time to the millisecond, truncated: read as its middle). What the programs add is the
// whole minus the unit's own time from the frame read to the answer written.
class DeliveryBench
{
public:
    static constexpr int PRESSES = 60;
    static constexpr int PRESS_SETTLE = 30;    // milliseconds between press and release
    static constexpr int AFTER_PRESS = 40;     // milliseconds before the next press
    static constexpr int FRAME_WAIT = 2000;    // milliseconds for the frame at the unit
    static constexpr int LINE_WAIT = 3000;     // milliseconds for the panel line in the log
    static constexpr int LINE_POLL = 2;        // milliseconds between looks at the log file
    static constexpr int WINDOW_WAIT = 10000;  // milliseconds
    static constexpr int CONNECT_WAIT = 20000; // ping 1 s, connect 2 s, announce 3 s, retries
    static constexpr int PORTS_WAIT = 20000;   // the terminal's serial round runs every 5 s
    static constexpr int GUI_SETTLE = 400;     // milliseconds for a set-up click to take effect

    struct Result
    {
        std::vector<double> addedMs;  // press → line, less the unit's time
        std::vector<double> toUnitMs; // press → the frame read at the unit
        std::vector<double> backMs;   // answer written → line
        std::vector<double> unitMs;   // the unit's own time
        int lost = 0;
        QString error;
    };

    DeliveryBench(Xdotool& xdotool, const QString& display, const QString& logDirectory)
        : m_xdotool(xdotool), m_display(display), m_logDirectory(logDirectory)
    {
    }
    ~DeliveryBench();

    // Server listening, terminal connected and announced, unit 1 picked and forwarded to.
    bool setUp(const QString& serverPath, const QString& terminalPath);
    void run();
    const Result& result() const { return m_result; }

private:
    bool startServer(const QString& serverPath, quint16 port);
    bool startTerminal(const QString& terminalPath, quint16 port);
    // The log's lines written since the last call; the last, unfinished one is kept back.
    QStringList newLogLines();
    // Waits for a log line containing text; its time on the benchmark's clock, or -1.
    std::int64_t waitForLine(const QString& text, int timeout);
    // Waits for a whole frame at the unit; the time it was read, or -1.
    std::int64_t waitForFrame(int timeout);
    bool answer();
    QStringList environment(const QString& runtime, const QString& state) const;

    Xdotool& m_xdotool;
    QString m_display;
    QString m_logDirectory;
    QTemporaryDir m_serverDir;
    QTemporaryDir m_terminalDir;
    ChildProgram m_server;
    ChildProgram m_terminal;
    PtyUnit m_unit;
    QString m_window;
    QString m_serverLog;
    qint64 m_logRead = 0;
    QByteArray m_logPartial;
    std::int64_t m_realMinusMonotonicNs = 0;
    Result m_result;
};
