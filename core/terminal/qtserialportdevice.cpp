#include "terminal/qtserialportdevice.h"

#include "straightwrite.h"
#include "terminal/terminaltexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
const QString COM_FILE_PREFIX = QStringLiteral("COM");
const QString SYSTEM_PORT_PREFIX = QStringLiteral("/dev/ttyS");

QString SystemPort(int portNumber)
{
    return SYSTEM_PORT_PREFIX + QString::number(portNumber - 1);
}
} // namespace

QtSerialPortDevice::QtSerialPortDevice(const QString& programDirectory, QObject* parent)
    : SerialPort(parent), m_programDirectory(programDirectory)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::bytesReceived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPortDevice::portErrorOccurred);
}

QString QtSerialPortDevice::devicePath(const QString& programDirectory, int portNumber,
                                       bool linkedBefore)
{
    const QString directory =
        programDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : programDirectory;
    const QFileInfo link(QDir(directory).filePath(COM_FILE_PREFIX + QString::number(portNumber)));
    // A dangling link is still the user's choice for this port: its device is unplugged. So is a
    // vanished link of a port once opened through it: the system port may belong to anything.
    if (link.exists() || link.isSymLink() || linkedBefore)
        return link.absoluteFilePath();
    return SystemPort(portNumber);
}

SerialPort::OpenError QtSerialPortDevice::open(const QString& settings, int portNumber)
{
    if (m_port.isOpen())
        return OpenError::AlreadyOpen;
    const std::optional<LineSettings> line = parseSettings(settings);
    if (!line)
        return OpenError::Other;
    if (portNumber < 1)
        return OpenError::InvalidPort;

    const QString path =
        devicePath(m_programDirectory, portNumber, m_linkedPorts.contains(portNumber));
    m_port.setPortName(path);
    m_path = path;
    m_port.setBaudRate(line->baudRate);
    m_port.setParity(line->parity);
    m_port.setDataBits(line->dataBits);
    m_port.setStopBits(line->stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_lostPending = false;
    m_openError.clear();
    // The settings are applied by the open itself; a line that refuses one fails it.
    if (m_port.open(QIODevice::ReadWrite)) {
        if (path != SystemPort(portNumber))
            m_linkedPorts.insert(portNumber);
        return OpenError::None;
    }
    m_openError = m_port.errorString();
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return OpenError::InvalidPort;
    case QSerialPort::PermissionError: // locked by another port object or process
    case QSerialPort::OpenError:
        return OpenError::AlreadyOpen;
    case QSerialPort::ResourceError:
        return OpenError::DeviceNotOpen;
    default:
        return OpenError::Other;
    }
}

QString QtSerialPortDevice::deviceName() const
{
    const QString& path = m_path;
    const QString target = QFileInfo(path).canonicalFilePath();
    // A link is named with the device it leads to; a dangling one with nothing after it.
    if (QFileInfo(path).isSymLink())
        return TerminalTexts::LinkedDeviceName(path, target);
    return path;
}

void QtSerialPortDevice::close()
{
    m_port.close();
    m_port.clearError();
}

bool QtSerialPortDevice::isOpen() const
{
    return m_port.isOpen();
}

qint64 QtSerialPortDevice::write(const QByteArray& bytes)
{
    if (!m_port.isOpen())
        return m_port.write(bytes);
    // The port writes what the line does not take now, once it takes more.
    return StraightWrite::Write(m_port, int(m_port.handle()), StraightWrite::Descriptor::Terminal,
                                bytes);
}

bool QtSerialPortDevice::flush()
{
    // Whatever the line took is out already; flushing a full line would only find it full and
    // report that as an error, so the rest waits for the port's notifier.
    return m_port.bytesToWrite() == 0;
}

qint64 QtSerialPortDevice::bytesAvailable() const
{
    return m_port.bytesAvailable();
}

QByteArray QtSerialPortDevice::readAll()
{
    return m_port.readAll();
}

void QtSerialPortDevice::portErrorOccurred(QSerialPort::SerialPortError error)
{
    // A gone device keeps the port open and repeats ReadError without end; report it once.
    if (error == QSerialPort::NoError || !m_port.isOpen() || m_lostPending)
        return;
    m_lostPending = true;
    // Closing inside the port's own read notification would pull its buffer away under it.
    QMetaObject::invokeMethod(this, &QtSerialPortDevice::reportLost, Qt::QueuedConnection);
}

void QtSerialPortDevice::reportLost()
{
    if (!m_port.isOpen())
        return;
    close();
    emit deviceLost();
}
