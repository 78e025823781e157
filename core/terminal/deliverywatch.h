#pragma once

#include "deliveryreport.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

// Watches one alarm unit's port after a command was written to it and concludes what became of
// the command: confirmed, a wrong answer or no answer within the wait.
class DeliveryWatch : public QObject
{
    Q_OBJECT
public:
    explicit DeliveryWatch(int unit, QObject* parent = nullptr);

    // A command was just written: a watch still running for an earlier one ends now.
    void start();
    // Bytes read from the unit's port; outside a watch they belong to no command.
    void feed(QByteArrayView bytes);
    // The port went away: the watch ends with what has come so far.
    void finish();
    // The report could no longer reach the server that sent the command: the watch ends
    // without a verdict.
    void cancel();
    bool watching() const { return m_watching; }
    int unit() const { return m_unit; }

    // For tests: a shorter wait.
    void setWait(int milliseconds) { m_timer.setInterval(milliseconds); }

signals:
    void concluded(int unit, DeliveryOutcome outcome);

private:
    void conclude(DeliveryOutcome outcome);

    int m_unit = 0;
    bool m_watching = false;
    QByteArray m_reply;
    QTimer m_timer;
};
