#pragma once
// Puts texts into a line edit at most once per interval, the latest last: a flood of frames
// lays the field out a few times a second, not once per frame, and a lone text shows at once.
// A text that waits goes in with the next one once the interval is over (right after the frame
// that brought it), or a little later when none comes.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLineEdit;

class LatestText : public QObject
{
    Q_OBJECT
public:
    static constexpr int INTERVAL = 40;       // milliseconds
    static constexpr int FAST_INTERVAL = 250; // milliseconds, while texts come faster than that

    explicit LatestText(QLineEdit* edit);

    void show(const QString& text);
    // Puts text in now, over any text still waiting: the field's catching up.
    void showAtOnce(const QString& text);

private:
    void put(const QString& text);
    void showWaiting();

    QLineEdit* m_edit;
    QTimer m_quiet; // runs while a text waits
    QElapsedTimer m_sinceShown;
    int m_interval = INTERVAL;
    QString m_waiting;
    bool m_hasWaiting = false;
    bool m_replaced = false; // a waiting text gave way to a later one
};
