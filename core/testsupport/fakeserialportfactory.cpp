/*
 * Makes fake ports and acts as their bench, telling each one on open what result is scripted and
 * whether another open port has the number. The ports keep a plain pointer back, so the factory
 * must outlive their last open().
 */
#include "fakeserialportfactory.h"

#include "fakeserialport.h"

std::unique_ptr<SerialPort> FakeSerialPortFactory::create(int row)
{
    auto port = std::make_unique<FakeSerialPort>(this);
    port->setObjectName(QStringLiteral("MSComm_%1").arg(row));
    // A row outside 0 to 7 still gets a port, but isHeld() does not see it.
    if (row >= 0 && row < MAX_ROWS)
        m_ports[row] = port.get();
    return port;
}

void FakeSerialPortFactory::setOpenResult(int portNumber, SerialPort::OpenError result)
{
    m_results.insert(portNumber, result);
}

SerialPort::OpenError FakeSerialPortFactory::openResult(int portNumber) const
{
    return m_results.value(portNumber, SerialPort::OpenError::None);
}

bool FakeSerialPortFactory::isHeld(int portNumber, const FakeSerialPort* asker) const
{
    for (const FakeSerialPort* port : m_ports) {
        if (port && port != asker && port->isOpen() && port->portNumber() == portNumber)
            return true;
    }
    return false;
}
