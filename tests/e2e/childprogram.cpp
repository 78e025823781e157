#include "childprogram.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int END_POLL = 20;      // milliseconds between looks for the end
constexpr int LOG_TAIL = 600;     // characters of the log shown in a message
constexpr int FIRST_EXTRA_FD = 3; // descriptors from here are closed in the child

void CloseFd(int* fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}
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
    stop();
    m_succeeded = false;
    m_logPath = logPath;
    if (m_logPath.isEmpty()) {
        m_ownLog = std::make_unique<QTemporaryFile>();
        if (!m_ownLog->open()) {
            *error = QStringLiteral("cannot make a log file for ") + program;
            return false;
        }
        m_logPath = m_ownLog->fileName();
    }
    const QString found =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        *error = program + QStringLiteral(" is not installed (not found in PATH)");
        return false;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int exec[2] = {-1, -1}; // the child's errno when exec fails; closed by a successful exec
    if ((pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) ||
        ::pipe2(exec, O_CLOEXEC) != 0) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &exec[0], &exec[1]})
            CloseFd(fd);
        *error = QStringLiteral("cannot make pipes for ") + program;
        return false;
    }
    // Everything the child needs is prepared before fork: it only calls async-safe functions.
    const QByteArray path = QFile::encodeName(found);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    const QByteArray log = QFile::encodeName(m_logPath);
    std::vector<QByteArray> argStore{path};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStore;
    for (const QString& e : environment)
        envStore.push_back(e.toLocal8Bit());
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
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &exec[0], &exec[1]})
            CloseFd(fd);
        *error = QStringLiteral("cannot fork for ") + program;
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nullFd = ::open("/dev/null", O_RDONLY);
        ::dup2(pipes ? in[0] : nullFd, STDIN_FILENO);
        ::dup2(pipes ? out[1] : logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        // All but the exec pipe, which closes on exec by itself.
        const unsigned report = unsigned(exec[1]);
        if (report > unsigned(FIRST_EXTRA_FD))
            ::close_range(FIRST_EXTRA_FD, report - 1, 0);
        ::close_range(report + 1, ~0U, 0);
        ::signal(SIGPIPE, SIG_DFL);
        if (directory.isEmpty() || ::chdir(directory.constData()) == 0)
            ::execve(path.constData(), argv.data(), envp.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t n = ::write(exec[1], &failure, sizeof failure);
        ::_exit(127);
    }
    CloseFd(&exec[1]);
    int failure = 0;
    ssize_t n = 0;
    do
        n = ::read(exec[0], &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    CloseFd(&exec[0]);
    m_pid = pid;
    if (pipes) {
        CloseFd(&in[0]);
        CloseFd(&out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    if (n == sizeof failure) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        reap(status);
        *error = QStringLiteral("cannot run %1: %2")
                     .arg(program, QString::fromLocal8Bit(std::strerror(failure)));
        return false;
    }
    return true;
}

void ChildProgram::reap(int status) const
{
    m_pid = -1;
    m_succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    CloseFd(&m_stdin);
    CloseFd(&m_stdout);
}

bool ChildProgram::running() const
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG gives 0 while the program lives. Once reaped, its pid may go to another process,
    // which is why reap() clears m_pid before anything can signal it again.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        reap(status);
        return false;
    }
    return true;
}

void ChildProgram::closeStdin()
{
    CloseFd(&m_stdin);
}

bool ChildProgram::waitForEnd(int timeout)
{
    if (!running())
        return true;
    // The kernel says when it ends; without pidfd, looks every END_POLL milliseconds.
    const int fd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    const auto start = std::chrono::steady_clock::now();
    while (running()) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // Worked out anew each round, so early wakeups do not extend the wait: with timeout 3000
        // and 1200 gone, 1800 are left.
        const int left = timeout - int(waited.count());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (fd < 0)
            ::poll(nullptr, 0, qMin(left, END_POLL));
        else
            ::poll(&p, 1, left);
    }
    if (fd >= 0)
        ::close(fd);
    // One more look, for a program that ended just as the time ran out.
    return !running();
}

void ChildProgram::stop()
{
    if (!running())
        return;
    ::kill(m_pid, SIGTERM);
    if (waitForEnd(STOP_WAIT))
        return;
    kill();
}

void ChildProgram::kill()
{
    if (!running())
        return;
    ::kill(m_pid, SIGKILL);
    // This wait has no limit because SIGKILL cannot be caught or ignored.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    reap(status);
}

QByteArray ChildProgram::log() const
{
    // Opened anew on each call, so a running program's log can be read as it grows; an unreadable
    // file gives an empty result.
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString ChildProgram::logTail() const
{
    return QString::fromUtf8(log()).trimmed().right(LOG_TAIL);
}
