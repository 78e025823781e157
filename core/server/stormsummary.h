#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QTimer;

// Connections refused or dropped before their peer was verified, told as one line a minute at
// most instead of one line each, so that a storm of strangers never fills the lasting log.
class StormSummary : public QObject
{
    Q_OBJECT
public:
    static constexpr int WINDOW_MS = 60000; // milliseconds between two summary lines at least

    explicit StormSummary(QObject* parent = nullptr);
    // For tests: a shorter window, in milliseconds.
    void setWindow(int milliseconds);
    // One refused or dropped connection from address, for cause. The first of a quiet spell is
    // told at once; the rest are gathered until the window ends.
    void note(const QString& address, const QString& cause);

signals:
    // The line that went to the lasting log and the journal.
    void summarised(const QString& line);

private:
    void tell();

    QTimer* m_window = nullptr;
    int m_count = 0;
    QHash<QString, int> m_sources;
    QHash<QString, int> m_causes;
};
