#pragma once

#include "childprogram.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class XdotoolSession;

// Click to bytes on the wire: quillon_server's command buttons and a bare Qt button, both
// clicked the same way on the virtual display, with the benchmark as their TCP peer.
class ClickBench
{
public:
    static constexpr int CLICKS = 60;
    static constexpr int PRESS_SETTLE = 30; // milliseconds between press and release
    static constexpr int AFTER_CLICK = 60;  // milliseconds before the next press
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

    ClickBench(XdotoolSession& xdotool, const QString& display, const QString& logDirectory)
        : m_xdotool(xdotool), m_display(display), m_logDirectory(logDirectory)
    {
    }

    // 开始侦听 on a fresh port, a fake terminal announcing FA010102, row 1, unit 1, then the
    // six command buttons in turn.
    Result server(const QString& serverPath);
    Result bareButton(const QString& buttonPath);

private:
    void clicks(const QString& window, const std::function<QPoint(int)>& where,
                const std::function<QByteArray(int)>& expected, int socket, Result* result);
    QStringList environment(const QString& runtimeDirectory) const;

    XdotoolSession& m_xdotool;
    QString m_display;
    QString m_logDirectory;
};
