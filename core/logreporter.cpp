#include "logreporter.h"

LogReporter::LogReporter(Category category, QObject* parent) : QObject(parent), m_category(category)
{
}

void LogReporter::output(QtMsgType type, const QString& line) const
{
    // What qCInfo(category).noquote() << line hands the message handler, without building a
    // QDebug stream for every forwarded command.
    const QLoggingCategory& category = m_category();
    if (category.isEnabled(type))
        qt_message_output(type, QMessageLogContext(nullptr, 0, nullptr, category.categoryName()),
                          line);
}

void LogReporter::report(const QString& line)
{
    output(QtInfoMsg, line);
    emit paneLine(line);
}

void LogReporter::reportWarning(const QString& line)
{
    qCWarning(m_category).noquote() << line;
    emit paneLine(line);
}

void LogReporter::reportDetail(const QString& line)
{
    output(QtDebugMsg, line);
    emit paneLine(line);
}
