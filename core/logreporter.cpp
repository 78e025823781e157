#include "logreporter.h"

LogReporter::LogReporter(Category category, QObject* parent) : QObject(parent), m_category(category)
{
}

void LogReporter::report(const QString& line)
{
    qCInfo(m_category).noquote() << line;
    emit paneLine(line);
}

void LogReporter::reportWarning(const QString& line)
{
    qCWarning(m_category).noquote() << line;
    emit paneLine(line);
}

void LogReporter::reportDetail(const QString& line)
{
    qCDebug(m_category).noquote() << line;
    emit paneLine(line);
}
