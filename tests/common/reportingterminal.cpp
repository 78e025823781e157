#include "reportingterminal.h"

#include "deliveryreport.h"
#include "linkconstants.h"

#include <QHostAddress>

bool ReportingTerminal::connectTo(quint16 port, int timeout)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer += m_socket.readAll();
        while (m_buffer.size() >= LinkFrame::COMMAND_BYTES) {
            const int unit = quint8(m_buffer.at(2));
            m_buffer.remove(0, LinkFrame::COMMAND_BYTES);
            ++m_frames;
            m_socket.write(DeliveryReport::MakeFrame(unit, DeliveryOutcome::Confirmed));
        }
    });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(timeout))
        return false;
    m_socket.write(QByteArray::fromHex("FA010103"));
    return m_socket.flush();
}
