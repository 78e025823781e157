/*
 * Logs each ping, then takes the next queued answer or the default.
 */
#include "fakepinger.h"

bool FakePinger::PingHost(const QString& address, const QString& payload)
{
    m_calls.append({address, payload});
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.dequeue();
}
