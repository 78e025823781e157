#include "reportingterminal.h"

#include "deliveryreport.h"
#include "linkconstants.h"
#include "linkprotocol.h"
#include "nameframe.h"

#include <QHostAddress>
#include <QTest>

bool ReportingTerminal::connectTo(quint16 port, int timeout, int units, const QString& name)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer += m_socket.readAll();
        while (m_buffer.size() >= LinkFrame::COMMAND_BYTES) {
            const QByteArray command = m_buffer.left(LinkFrame::COMMAND_BYTES);
            m_buffer.remove(0, LinkFrame::COMMAND_BYTES);
            ++m_frames;
            m_commands << command;
            m_socket.write(
                DeliveryReport::MakeFrame(CommandUnit(command), DeliveryOutcome::Confirmed));
        }
    });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(timeout))
        return false;
    QByteArray hello = QByteArray::fromHex("FA01010" + QByteArray::number(units));
    if (!name.isEmpty())
        hello += NameFrame::Make({name, {}});
    m_socket.write(hello);
    return m_socket.flush();
}

QByteArray ReportingTerminal::nextCommand(int timeout)
{
    if (!QTest::qWaitFor([this] { return !m_commands.isEmpty(); }, timeout))
        return {};
    return m_commands.takeFirst();
}
