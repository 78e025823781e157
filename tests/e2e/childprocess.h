#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One program started by a test: it dies with the test process and is ended by the destructor.
class ChildProcess
{
public:
    static constexpr int START_WAIT = 5000; // milliseconds for the program to start
    static constexpr int STOP_WAIT = 3000;  // milliseconds for the program to end after a signal

    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QString& workingDirectory = {});
    bool running() const;
    qint64 pid() const;
    // Waits up to timeout milliseconds, keeping the test's event loop going.
    bool waitForEnd(int timeout);
    // SIGTERM, then SIGKILL when it does not end in time; true when it has ended.
    bool stop();
    void kill();

    // Everything the program has written to stdout and stderr so far.
    QString output();
    QString name() const { return m_program; }

private:
    QProcess m_process;
    QString m_program;
    QString m_output;
};
