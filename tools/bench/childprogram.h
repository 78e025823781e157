#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

// One program the benchmark starts: it dies with the benchmark (PR_SET_PDEATHSIG), inherits
// no descriptor but its standard ones, and writes its output into a log file. With pipes the
// benchmark holds its stdin and stdout.
class ChildProgram
{
public:
    static constexpr int STOP_WAIT = 3000; // milliseconds after SIGTERM before SIGKILL

    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // environment: KEY=VALUE entries, the whole environment of the program.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               const QString& workingDirectory, const QString& logPath, bool pipes, QString* error);
    bool running();
    pid_t pid() const { return m_pid; }
    int stdinFd() const { return m_stdin; }
    int stdoutFd() const { return m_stdout; }
    // Waits up to timeout milliseconds for the program to end by itself.
    bool waitForEnd(int timeout);
    // SIGTERM, then SIGKILL when it does not end within STOP_WAIT.
    void stop();
    // The last lines of its log, for messages.
    QString logTail() const;

    // This process's environment with changes: set entries replace, names in remove go.
    static QStringList environment(const QStringList& set, const QStringList& remove = {});

private:
    void reap(int status);

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    QString m_logPath;
};
