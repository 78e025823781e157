#include "commandframer.h"

namespace {
const QString FRAME_START = QStringLiteral("FA01");
} // namespace

QStringList CommandFramer::feed(const QString& arrival)
{
    // A kept piece whose rest never came is dropped when a new frame starts.
    if (!m_buffer.isEmpty() && arrival.startsWith(FRAME_START))
        m_buffer.clear();
    m_buffer += arrival;

    QStringList commands;
    while (!m_buffer.isEmpty()) {
        if (!m_buffer.startsWith(FRAME_START)) {
            // Keep "F", "FA" or "FA0": the start may be completed by the next arrival.
            if (!FRAME_START.startsWith(m_buffer))
                m_buffer.clear();
            break;
        }
        if (m_buffer.size() < COMMAND_DIGITS)
            break;
        commands.append(m_buffer.left(COMMAND_DIGITS));
        m_buffer.remove(0, COMMAND_DIGITS);
    }
    return commands;
}
