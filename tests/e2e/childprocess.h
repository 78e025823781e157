#pragma once

#include "childprogram.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One program started by a test, on ChildProgram: it dies with the test process and is ended
// by the destructor; its waits keep the test's event loop going.
class ChildProcess
{
public:
    static constexpr int STOP_WAIT = 3000; // milliseconds for the program to end after a signal

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QString& workingDirectory = {});
    bool running() const;
    // 0 when it is not running.
    qint64 pid() const;
    // Waits up to timeout milliseconds, keeping the test's event loop going.
    bool waitForEnd(int timeout);
    // SIGTERM, then SIGKILL when it does not end in time; true when it has ended.
    bool stop();
    void kill();

    // Everything the program has written to stdout and stderr so far (why it did not start,
    // when it could not).
    QString output();
    QString name() const { return m_program; }

private:
    ChildProgram m_child;
    QString m_program;
    QString m_startError;
};
