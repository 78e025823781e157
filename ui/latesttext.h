#pragma once
// Puts texts into a line edit at most once per interval, the latest last: a flood of frames
// lays the field out 25 times a second, not once per frame, and a lone text shows at once.

#include <QObject>
#include <QString>
#include <QTimer>

class QLineEdit;

class LatestText : public QObject
{
    Q_OBJECT
public:
    static constexpr int INTERVAL = 40; // milliseconds

    explicit LatestText(QLineEdit* edit);

    void show(const QString& text);

private:
    void showWaiting();

    QLineEdit* m_edit;
    QTimer m_quiet; // runs while texts wait after one was shown
    QString m_waiting;
    bool m_hasWaiting = false;
};
