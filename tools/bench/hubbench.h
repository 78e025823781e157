#pragma once

#include "ptyunit.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

// The MQTT hub's figures: a publish against the engine's press to the 9 bytes at a unit's pty,
// a site of 3 headless servers x 10 headless terminals x 8 units answering on ptys, and the
// server's CPU per MQTT command and per health frame at 100 a second (three runs each), and the
// publications a command makes. A mosquitto broker of its own on loopback.
class HubBench
{
public:
    static constexpr int SERVERS = 3;
    static constexpr int TERMINALS_PER_SERVER = 10;
    static constexpr int UNITS = 8;
    static constexpr int LATENCY_SAMPLES = 200; // each of press and publish
    static constexpr int RATE = 100;            // commands per second for the CPU figure
    static constexpr int RATE_SECONDS = 10;
    static constexpr int RUNS = 3; // of each CPU figure, for its min / median / max

    HubBench();
    ~HubBench();

    // Prints the figures; false with the reason in *error when something could not be set up.
    bool run(QString* error);

private:
    struct Unit
    {
        std::unique_ptr<PtyUnit> pty;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
        qint64 frames = 0;
        std::int64_t lastFrameNs = 0;
    };
    struct Terminal
    {
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<QProcess> process;
        std::vector<std::unique_ptr<Unit>> units;
    };

    bool startBroker(QString* error);
    bool startTerminal(quint16 serverPort, int units, QString* error);
    std::unique_ptr<QProcess> startServer(quint16 port, const QString& site, QString* error);
    void unitReadable(Unit& unit);
    // history: the engine keeps its history as the programs do, in an SQLite file of the run's.
    bool latency(bool history, QString* error);
    bool site(QString* error);
    // The first server's CPU per health frame of a terminal at RATE frames a second.
    bool healthCpu(quint16 serverPort, pid_t pid, QString* error);
    qint64 framesSoFar() const;

    QTemporaryDir m_dir;
    QProcess m_broker;
    quint16 m_brokerPort = 0;
    std::vector<std::unique_ptr<Terminal>> m_terminals;
    std::vector<std::unique_ptr<QProcess>> m_servers;
};
