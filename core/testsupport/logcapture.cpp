/*
 * Collects log messages by category through one process-wide Qt message handler. Captures form a
 * stack: record() offers a message to each of them, then passes it on once. Destroy them in
 * reverse order of creation, or the handler and s_current go out of step.
 */
#include "logcapture.h"

namespace {
LogCapture* s_current = nullptr;
QtMessageHandler s_previous = nullptr;
} // namespace

LogCapture::LogCapture(const char* category) : m_category(category), m_outer(s_current)
{
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::record);
    // Only the outermost capture sets this: for a nested one the previous handler is record()
    // itself, which would then call itself without end.
    if (!m_outer)
        s_previous = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = m_outer;
}

QStringList LogCapture::at(QtMsgType type) const
{
    QStringList found;
    for (const auto& [t, text] : m_messages) {
        if (t == type)
            found << text;
    }
    return found;
}

void LogCapture::record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    for (LogCapture* capture = s_current; capture; capture = capture->m_outer) {
        if (context.category && capture->m_category == context.category)
            capture->m_messages.append({type, text});
    }
    if (s_previous)
        s_previous(type, context, text);
}
