/*
 * Starts a program with fork and execve, watches it and ends it. A successful start leaves the pid
 * and, with pipes, this process's two pipe ends in the object; the later calls notice the end
 * through waitpid, and reap then forgets the pid and closes the pipes. Starting overwrites these
 * members, so the object must not hold a live program at that moment.
 */
#include "childprogram.h"

#include "benchclock.h"

#include <QFile>
#include <QProcessEnvironment>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int END_POLL = 20;      // milliseconds between looks for the end
constexpr int LOG_TAIL = 600;     // characters of the log shown in a message
constexpr int FIRST_EXTRA_FD = 3; // descriptors from here are closed in the child
} // namespace

ChildProgram::~ChildProgram()
{
    stop();
}

QStringList ChildProgram::environment(const QStringList& set, const QStringList& remove)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : remove)
        env.remove(name);
    for (const QString& entry : set) {
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env.toStringList();
}

bool ChildProgram::start(const QString& program, const QStringList& arguments,
                         const QStringList& environment, const QString& workingDirectory,
                         const QString& logPath, bool pipes, QString* error)
{
    m_logPath = logPath;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) {
        *error = QStringLiteral("cannot make pipes for ") + program;
        return false;
    }
    // Everything the child needs is prepared before fork: it only calls async-safe functions.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    const QByteArray log = QFile::encodeName(logPath);
    std::vector<QByteArray> argStore{path};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStore;
    for (const QString& e : environment)
        envStore.push_back(e.toLocal8Bit());
    // The pointers lead into argStore, which must not change from here until execve; envp depends
    // on envStore in the same way.
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = QStringLiteral("cannot fork for ") + program;
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, the death signal would never come; a
        // changed parent pid reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        // Opened before the chdir below, so a relative log path counts from the parent's
        // directory.
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nullFd = ::open("/dev/null", O_RDONLY);
        ::dup2(pipes ? in[0] : nullFd, STDIN_FILENO);
        ::dup2(pipes ? out[1] : logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        ::closefrom(FIRST_EXTRA_FD);
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(path.constData(), argv.data(), envp.data());
        ::_exit(127);
    }
    m_pid = pid;
    // The child's ends are closed here: while this process held out[1], reading m_stdout would
    // never reach the end of file.
    if (pipes) {
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    // Says only that the fork worked; a failed execve shows later, as a program that is no longer
    // running.
    return true;
}

void ChildProgram::reap(int)
{
    // Once waitpid has collected the child, its pid may be given to another process, so it must
    // not be signalled again.
    m_pid = -1;
    if (m_stdin >= 0)
        ::close(m_stdin);
    if (m_stdout >= 0)
        ::close(m_stdout);
    m_stdin = m_stdout = -1;
}

bool ChildProgram::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        reap(status);
        return false;
    }
    return true;
}

bool ChildProgram::waitForEnd(int timeout)
{
    const std::int64_t start = BenchClock::nowNs();
    // Looks before checking the time, so even a timeout of 0 notices a program that has ended.
    while (running()) {
        if (BenchClock::msSince(start) >= timeout)
            return false;
        BenchClock::pause(END_POLL);
    }
    return true;
}

void ChildProgram::stop()
{
    if (!running())
        return;
    ::kill(m_pid, SIGTERM);
    if (waitForEnd(STOP_WAIT))
        return;
    ::kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no timeout.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    reap(status);
}

QString ChildProgram::logTail() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    return text.right(LOG_TAIL);
}
