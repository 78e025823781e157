#pragma once

#include "terminal/serialport.h"

#include <QList>
#include <optional>

class FakeSerialPortFactory;

// Test stand-in for a serial port object: scripted opens, recorded writes, injected input.
class FakeSerialPort : public SerialPort
{
    Q_OBJECT
public:
    struct OpenCall
    {
        QString settings;
        int portNumber = 0;
    };

    explicit FakeSerialPort(FakeSerialPortFactory* bench = nullptr, QObject* parent = nullptr);

    OpenError open(const QString& settings, int portNumber) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    qint64 write(const QByteArray& bytes) override;
    bool flush() override;
    qint64 bytesAvailable() const override { return m_input.size(); }
    QByteArray readAll() override;

    // Bytes arriving from the line: queued for reading, then the data-received event.
    void receive(const QByteArray& bytes);
    // The device goes away while the port is open; like a real line the port stays open.
    void loseDevice();
    // From now on an open port takes at most this many bytes of a write; -1: it refuses them.
    void limitWrites(qint64 bytes) { m_writeLimit = bytes; }

    int portNumber() const { return m_portNumber; }
    const QList<OpenCall>& openCalls() const { return m_openCalls; }
    // Every write asked of the port, also those it refused because it was closed.
    const QList<QByteArray>& writes() const { return m_writes; }
    int closeCount() const { return m_closeCount; }
    // How many of the writes had been flushed at the last flush.
    int flushedWrites() const { return m_flushedWrites; }

private:
    FakeSerialPortFactory* m_bench = nullptr;
    bool m_open = false;
    int m_portNumber = 0;
    QByteArray m_input;
    QList<OpenCall> m_openCalls;
    QList<QByteArray> m_writes;
    int m_closeCount = 0;
    int m_flushedWrites = 0;
    std::optional<qint64> m_writeLimit; // none: every byte is taken
};
