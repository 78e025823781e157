#include "commandframer.h"

namespace {
const QString FRAME_START = QStringLiteral("FA01");
constexpr int BYTE_DIGITS = 2; // hex digits per byte: a frame starts only at a byte boundary
} // namespace

QStringList CommandFramer::feed(const QString& arrival)
{
    // A kept piece whose rest never came is dropped when a new frame starts.
    if (!m_buffer.isEmpty() && arrival.startsWith(FRAME_START))
        m_buffer.clear();
    m_buffer += arrival;

    QStringList commands;
    for (;;) {
        resynchronise();
        if (m_buffer.size() < COMMAND_DIGITS)
            break;
        commands.append(m_buffer.left(COMMAND_DIGITS));
        m_buffer.remove(0, COMMAND_DIGITS);
    }
    return commands;
}

void CommandFramer::resynchronise()
{
    for (qsizetype at = 0; at < m_buffer.size(); at += BYTE_DIGITS) {
        const QStringView rest = QStringView(m_buffer).mid(at);
        // A frame start, or "F", "FA" or "FA0" at the end that the next arrival may complete.
        if (rest.startsWith(FRAME_START) || QStringView(FRAME_START).startsWith(rest)) {
            m_buffer.remove(0, at);
            return;
        }
    }
    m_buffer.clear();
}
