#pragma once

#include <memory>

class SerialPort;

// Makes the serial port objects MSComm(0) to MSComm(7), real ones or test stand-ins.
class SerialPortFactory
{
public:
    virtual ~SerialPortFactory() = default;
    virtual std::unique_ptr<SerialPort> create(int row) = 0;
};
