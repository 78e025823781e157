#pragma once

#include "exitstatus.h"
#include "terminal/terminalengine.h"

#include <QObject>
#include <QString>

class Pinger;
class SerialPortFactory;
class SingleInstance;

// The terminal without a display: loads its configuration, switches the link on by itself and
// forwards and reconnects as the window does, until stop() closes everything.
class HeadlessTerminal : public QObject
{
    Q_OBJECT
public:
    static constexpr int EXIT_NORMAL = ExitStatus::NORMAL;
    // The configuration missing, unreadable or unusable: a restart finds it the same.
    static constexpr int EXIT_CONFIG = ExitStatus::CONFIG;
    // Another copy runs on the same file: a restart would only take its place when it ends.
    static constexpr int EXIT_SECOND_COPY = ExitStatus::USAGE;

    // As TerminalEngine: configPath empty means "Save.ini" in programDir.
    HeadlessTerminal(SerialPortFactory& ports, Pinger& pinger, const QString& programDir,
                     const QString& configPath = QString(), QObject* parent = nullptr);

    // Start-up and switching on; EXIT_NORMAL when running, else the exit code, its reason
    // written to standard error.
    int start(SingleInstance& instance);
    // Socket and ports closed; then finished() is emitted.
    void stop(int signalNumber = 0);
    // SIGHUP: the configuration read again and applied.
    void reload();

    TerminalEngine& engine() { return m_engine; }

signals:
    void finished();

private:
    TerminalEngine m_engine;
};
