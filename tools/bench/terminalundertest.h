#pragma once

#include "childprogram.h"
#include "forwardingpath.h"
#include "ptyunit.h"

#include <QStringList>
#include <QTemporaryDir>

class Xdotool;

// quillon_terminal in a program directory of its own: Save.ini pointing at the benchmark's
// listener, alarm units 1 to 8 on COM1 to COM8 (ptys the benchmark owns). Started with the
// link switched on by --connect, --headless or a click on 开始联接; ready once it has
// announced and forwards to every unit.
class TerminalUnderTest
{
public:
    static constexpr int HELP_WAIT = 3000;      // milliseconds for --help to answer and end
    static constexpr int WINDOW_WAIT = 10000;   // milliseconds for the window to show
    static constexpr int ANNOUNCE_WAIT = 20000; // ping 1 s, connect 2 s, announce 3 s
    static constexpr int PORTS_WAIT = 20000;    // the serial round runs every 5 s
    static constexpr int UNIT_COUNT_HIGHEST = 8;
    // The lasting log's cap for the run (QUILLON_LOG_CAP): room for every line of every step.
    static constexpr qint64 LOG_CAP = 8LL * 1024 * 1024 * 1024; // bytes

    enum class Start
    {
        Click,         // under Xvfb, 开始联接 clicked
        ConnectOption, // under Xvfb, --connect
        Headless,      // no display, --headless (and --connect when offered)
    };

    // The options quillon_terminal --help lists ("--connect", ...); empty when it has none.
    static QStringList helpOptions(const QString& terminal, const QString& logDirectory);

    bool start(const QString& terminal, Start how, const QStringList& options,
               const QString& display, Xdotool* xdotool, const QString& logDirectory,
               QString* error);
    ForwardingPath path();
    void stop();

private:
    bool prepare(const QString& terminal, QString* error);

    QTemporaryDir m_dir;
    std::array<PtyUnit, ForwardingPath::UNITS> m_units;
    ChildProgram m_program;
    int m_listen = -1;
    int m_socket = -1;
    quint16 m_port = 0;
};
