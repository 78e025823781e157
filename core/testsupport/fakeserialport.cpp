/*
 * Imitates a serial port in memory: opens follow the bench's script, writes are recorded and input
 * is injected by the test. Calls are recorded before they are checked, so refused ones count too.
 */
#include "fakeserialport.h"

#include "fakeserialportfactory.h"

FakeSerialPort::FakeSerialPort(FakeSerialPortFactory* bench, QObject* parent)
    : SerialPort(parent), m_bench(bench)
{
}

SerialPort::OpenError FakeSerialPort::open(const QString& settings, int portNumber)
{
    m_openCalls.append({settings, portNumber});
    if (m_open)
        return OpenError::AlreadyOpen;
    // Settings are checked before the number: bad settings with port 0 give Other, not
    // InvalidPort.
    if (!parseSettings(settings))
        return OpenError::Other;
    if (portNumber < 1)
        return OpenError::InvalidPort;
    if (m_bench) {
        const OpenError scripted = m_bench->openResult(portNumber);
        if (scripted != OpenError::None)
            return scripted;
        if (m_bench->isHeld(portNumber, this))
            return OpenError::AlreadyOpen;
    }
    m_open = true;
    m_portNumber = portNumber;
    return OpenError::None;
}

void FakeSerialPort::close()
{
    ++m_closeCount;
    m_open = false;
    m_input.clear();
}

qint64 FakeSerialPort::write(const QByteArray& bytes)
{
    m_writes.append(bytes);
    if (!m_open)
        return -1;
    // With a limit of 4, a 10-byte write returns 4 though m_writes holds all 10 bytes; a limit of
    // -1 is the smaller value and so returns -1.
    return m_writeLimit ? qMin(*m_writeLimit, qint64(bytes.size())) : bytes.size();
}

bool FakeSerialPort::flush()
{
    m_flushedWrites = int(m_writes.size());
    return m_open;
}

QByteArray FakeSerialPort::readAll()
{
    const QByteArray bytes = m_input;
    m_input.clear();
    return bytes;
}

void FakeSerialPort::receive(const QByteArray& bytes)
{
    m_input += bytes;
    emit bytesReceived();
}

void FakeSerialPort::loseDevice()
{
    if (m_open)
        emit deviceLost();
}
