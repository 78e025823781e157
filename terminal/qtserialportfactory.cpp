/*
 * Makes a new serial port device, owned by the caller, on each call; the row number does not
 * affect it.
 */
#include "qtserialportfactory.h"

#include "qtserialportdevice.h"

QtSerialPortFactory::QtSerialPortFactory(const QString& programDirectory)
    : m_programDirectory(programDirectory)
{
}

std::unique_ptr<SerialPort> QtSerialPortFactory::create(int row)
{
    Q_UNUSED(row)
    return std::make_unique<QtSerialPortDevice>(m_programDirectory);
}
