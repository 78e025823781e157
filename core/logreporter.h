#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

// What an engine does with each line for its log pane: the lasting log gets it under the
// engine's category first, then the pane through paneLine. Engines hold one per category.
class LogReporter : public QObject
{
    Q_OBJECT
public:
    using Category = const QLoggingCategory& (*)();

    explicit LogReporter(Category category, QObject* parent = nullptr);

    void report(const QString& line);
    // The same for a fault the lasting log keeps as a warning.
    void reportWarning(const QString& line);
    // The same for a detail the lasting log keeps only at debug (QT_LOGGING_RULES).
    void reportDetail(const QString& line);

signals:
    void paneLine(const QString& line);

private:
    void output(QtMsgType type, const QString& line) const;

    Category m_category;
};
