#pragma once

#include "terminal/serialport.h"

#include <QSerialPort>
#include <QSet>
#include <QString>

// A serial port object on a real line: COM port n is the file COMn in the program's
// directory when there is one (a link the user makes to the device), else /dev/ttyS{n-1}; a
// port once opened through its link keeps to the link.
class QtSerialPortDevice : public SerialPort
{
    Q_OBJECT
public:
    // An empty directory means the program's own directory.
    explicit QtSerialPortDevice(const QString& programDirectory = QString(),
                                QObject* parent = nullptr);

    // linkedBefore: the port was opened through its COMn link once; a missing link then means
    // the device is absent, not the system port.
    static QString devicePath(const QString& programDirectory, int portNumber,
                              bool linkedBefore = false);

    OpenError open(const QString& settings, int portNumber) override;
    void close() override;
    bool isOpen() const override;
    qint64 write(const QByteArray& bytes) override;
    bool flush() override;
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;

    QString portName() const { return m_port.portName(); }
    QString deviceName() const override;
    QString openErrorText() const override { return m_openError; }

private:
    void portErrorOccurred(QSerialPort::SerialPortError error);
    void reportLost();

    QString m_programDirectory;
    QSerialPort m_port;
    QSet<int> m_linkedPorts; // port numbers opened through their COMn link
    bool m_lostPending = false;
    QString m_openError; // the system's reason the last open failed
    QString m_path;      // the file the last open went to
};
