#pragma once

#include "terminal/serialport.h"
#include "terminal/serialportfactory.h"

#include <QHash>
#include <QPointer>
#include <array>

class FakeSerialPort;

// Test stand-in for the port maker: a bench of COM ports with scripted open results, on which
// a port number held by one fake port is refused to the others.
class FakeSerialPortFactory : public SerialPortFactory
{
public:
    static constexpr int MAX_ROWS = 8;

    std::unique_ptr<SerialPort> create(int row) override;

    // What opening COM port portNumber gives from now on; every port opens unless scripted.
    void setOpenResult(int portNumber, SerialPort::OpenError result);
    SerialPort::OpenError openResult(int portNumber) const;
    bool isHeld(int portNumber, const FakeSerialPort* asker) const;

    // The port made for the row; it lives as long as its owner keeps it.
    FakeSerialPort* port(int row) const { return m_ports.at(row); }

private:
    QHash<int, SerialPort::OpenError> m_results;
    std::array<QPointer<FakeSerialPort>, MAX_ROWS> m_ports{};
};
