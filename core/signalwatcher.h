#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal, so that a console program ends through its event
// loop and closes what it holds.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    bool isValid() const { return m_fd >= 0; }

signals:
    void stopRequested(int signalNumber);

private:
    void Signal_Arrived();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
