#include "signalwatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

void SignalWatcher::BlockStopSignals()
{
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked, they wait in the descriptor instead of ending the process at once.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return;
    m_fd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::signalArrived);
}

bool SignalWatcher::watchHangUp()
{
    if (m_fd < 0)
        return false;
    sigset_t watched;
    // signalfd() on an existing descriptor replaces its whole mask, so the first two signals are
    // listed again.
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGHUP);
    return sigprocmask(SIG_BLOCK, &watched, nullptr) == 0 &&
           signalfd(m_fd, &watched, SFD_NONBLOCK | SFD_CLOEXEC) == m_fd;
}

SignalWatcher::~SignalWatcher()
{
    // The notifier goes before its descriptor closes, so it never watches a closed number.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void SignalWatcher::signalArrived()
{
    signalfd_siginfo info{};
    while (::read(m_fd, &info, sizeof info) == ssize_t(sizeof info)) {
        if (info.ssi_signo == SIGHUP)
            emit reloadRequested();
        else
            emit stopRequested(int(info.ssi_signo));
    }
}
