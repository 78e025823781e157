#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

// A plain terminal of a test's own on a server's port: announces its units (with its name in
// the same piece when it has one) and reports every command as carried out at once.
class ReportingTerminal : public QObject
{
public:
    // Connects and announces units 1 to units; false when the server did not accept within
    // timeout milliseconds. Without a name it goes by its address, as an older terminal does.
    bool connectTo(quint16 port, int timeout, int units = 3, const QString& name = QString());
    int frames() const { return m_frames; }
    // The next command that came and was not taken yet, waited for up to timeout milliseconds;
    // empty when none came.
    QByteArray nextCommand(int timeout);

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_commands;
    int m_frames = 0;
};
