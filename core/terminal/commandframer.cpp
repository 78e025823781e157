#include "terminal/commandframer.h"

#include "linkconstants.h"

QStringList CommandFramer::feed(const QString& arrival)
{
    // A kept piece whose rest never came is dropped when a new frame starts.
    if (!m_buffer.isEmpty() && arrival.startsWith(LinkFrame::START_TEXT))
        m_buffer.clear();
    m_buffer += arrival;

    QStringList commands;
    for (;;) {
        resynchronise();
        if (m_buffer.size() < LinkFrame::COMMAND_DIGITS)
            break;
        commands.append(m_buffer.left(LinkFrame::COMMAND_DIGITS));
        m_buffer.remove(0, LinkFrame::COMMAND_DIGITS);
    }
    return commands;
}

void CommandFramer::resynchronise()
{
    // A frame starts only at a byte boundary.
    for (qsizetype at = 0; at < m_buffer.size(); at += LinkFrame::BYTE_DIGITS) {
        const QStringView rest = QStringView(m_buffer).mid(at);
        // A frame start, or "F", "FA" or "FA0" at the end that the next arrival may complete.
        if (rest.startsWith(LinkFrame::START_TEXT) ||
            QStringView(LinkFrame::START_TEXT).startsWith(rest)) {
            m_buffer.remove(0, at);
            return;
        }
    }
    m_buffer.clear();
}
