#pragma once

#include "terminal/serialportfactory.h"

#include <QString>

// Makes the real serial port objects, all looking for COMn links in one directory.
class QtSerialPortFactory : public SerialPortFactory
{
public:
    // An empty directory means the program's own directory.
    explicit QtSerialPortFactory(const QString& programDirectory = QString());

    std::unique_ptr<SerialPort> create(int row) override;

private:
    QString m_programDirectory;
};
