#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>
#include <sys/types.h>

// One program a desktop test or the benchmark starts, with fork and exec and nothing between:
// it dies with its starter (PR_SET_PDEATHSIG), inherits no descriptor but its standard ones,
// and writes its output into a log file. With pipes the starter holds its stdin and stdout
// as raw descriptors to poll. No wait here runs an event loop.
class ChildProgram
{
public:
    static constexpr int STOP_WAIT = 3000; // milliseconds after SIGTERM before SIGKILL

    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // program: a path, or a name looked up in PATH. environment: KEY=VALUE entries, the whole
    // environment of the program. logPath: where stdout (without pipes) and stderr go; empty:
    // a temporary file of its own. False, with the reason in *error, when the program cannot
    // be run.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               const QString& workingDirectory, const QString& logPath, bool pipes, QString* error);
    bool running() const;
    pid_t pid() const { return m_pid; }
    int stdinFd() const { return m_stdin; }
    int stdoutFd() const { return m_stdout; }
    // Closes the program's stdin: it reads the end of its input.
    void closeStdin();
    // Waits up to timeout milliseconds for the program to end by itself, sleeping between looks.
    bool waitForEnd(int timeout);
    // SIGTERM, then SIGKILL when it does not end within STOP_WAIT.
    void stop();
    // SIGKILL, and waits for the end.
    void kill();
    // It ended by itself with exit code 0.
    bool succeeded() const { return m_succeeded; }
    // Everything in its log so far, and its last lines for messages.
    QByteArray log() const;
    QString logTail() const;

    // This process's environment with changes: set entries replace, names in remove go.
    static QStringList environment(const QStringList& set, const QStringList& remove = {});

private:
    void reap(int status) const;

    mutable pid_t m_pid = -1;
    mutable int m_stdin = -1;
    mutable int m_stdout = -1;
    mutable bool m_succeeded = false;
    QString m_logPath;
    std::unique_ptr<QTemporaryFile> m_ownLog;
};
