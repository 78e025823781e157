/*
 * Hands the caller a newly made port object that it then owns, named after its row: row 3 gives
 * "MSComm_3".
 */
#include "terminal/qtserialportfactory.h"

#include "terminal/qtserialportdevice.h"

QtSerialPortFactory::QtSerialPortFactory(const QString& programDirectory)
    : m_programDirectory(programDirectory)
{
}

std::unique_ptr<SerialPort> QtSerialPortFactory::create(int row)
{
    auto port = std::make_unique<QtSerialPortDevice>(m_programDirectory);
    port->setObjectName(QStringLiteral("MSComm_%1").arg(row));
    return port;
}
