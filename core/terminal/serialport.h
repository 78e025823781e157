#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

// One alarm row's serial port object, behind a seam so window tests need no hardware.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    // Why an open failed, in the terms the alarm rows classify.
    enum class OpenError
    {
        None,          // the port is open
        InvalidPort,   // no such port
        AlreadyOpen,   // held by this object, another port object or another process
        DeviceNotOpen, // the device went away while opening
        Other          // any other failure, a refused settings text included
    };

    // A settings text "rate,parity,data bits,stop bits", as "9600,n,8,1".
    struct LineSettings
    {
        qint32 baudRate = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };

    using QObject::QObject;

    // nullopt for a text the port refuses: a rate that is not a positive whole number, an unknown
    // parity letter, data bits outside 5 to 8 or stop bits other than 1, 1.5 and 2.
    static std::optional<LineSettings> parseSettings(const QString& settings);

    // Opens port number portNumber (COM port n) with the settings text and no handshaking. An
    // object that is already open is left as it is and answers AlreadyOpen.
    virtual OpenError open(const QString& settings, int portNumber) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Gives the bytes to the line, as many as it takes now and the rest queued; the count taken
    // either way, -1 when the port refuses them.
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Hands queued bytes to the line now; false when some still wait.
    virtual bool flush() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Every received byte not yet read; they leave the port's buffer.
    virtual QByteArray readAll() = 0;
    // For the lasting log: the device the last open went to, links resolved, and the system's
    // reason when it failed; empty where the port cannot tell.
    virtual QString deviceName() const { return QString(); }
    virtual QString openErrorText() const { return QString(); }

signals:
    // Bytes have arrived (the data-received event).
    void bytesReceived();
    // The open port's device is gone or broken: the port is of no use until it is opened again,
    // and the receiver closes it (an object may have closed itself already).
    void deviceLost();
};
