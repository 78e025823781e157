#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

// A plain terminal of a test's own on a server's port: announces three units and reports every
// command as carried out at once.
class ReportingTerminal : public QObject
{
public:
    // Connects and announces; false when the server did not accept within timeout milliseconds.
    bool connectTo(quint16 port, int timeout);
    int frames() const { return m_frames; }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    int m_frames = 0;
};
