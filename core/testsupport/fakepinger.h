#pragma once

#include "terminal/pinger.h"

#include <QList>
#include <QQueue>

// Test stand-in for the ping: records every call and answers from a script.
class FakePinger : public Pinger
{
public:
    struct Call
    {
        QString address;
        QString payload;
    };

    // Answers are used in order; once they run out, every call gets the default answer.
    void queue(bool answer) { m_answers.enqueue(answer); }
    void setDefaultAnswer(bool answer) { m_defaultAnswer = answer; }
    bool PingHost(const QString& address, const QString& payload) override;

    const QList<Call>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

private:
    QList<Call> m_calls;
    QQueue<bool> m_answers;
    bool m_defaultAnswer = false;
};
