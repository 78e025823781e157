#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal, so that a program ends through its event loop and
// closes what it holds; on request SIGHUP too, for reading the configuration again.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, before any other thread exists:
    // threads inherit the mask, so no thread Qt starts later (the window system's) takes one
    // of them and ends the process. Only for a program that then makes a watcher.
    static void BlockStopSignals();

    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    bool isValid() const { return m_fd >= 0; }
    // From now on SIGHUP comes as reloadRequested() instead of ending the process.
    bool watchHangUp();

signals:
    void stopRequested(int signalNumber);
    void reloadRequested();

private:
    void signalArrived();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
