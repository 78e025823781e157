#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>

// The messages of one logging category while it lives, passed on to the handler before it.
class LogCapture
{
public:
    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts of the messages of that level, in order.
    QStringList at(QtMsgType type) const;

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QByteArray m_category;
    QList<std::pair<QtMsgType, QString>> m_messages;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
};
