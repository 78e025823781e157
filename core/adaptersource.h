#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One IP-enabled network adapter as the panel shows it; an empty text where a value is absent.
struct AdapterRecord
{
    QString description;
    QString ipAddress;      // first IPv4 address
    QString ipSubnet;       // its mask
    QString defaultGateway; // first default gateway
};

// A connection to the machine's adapter configuration; nullopt means the query failed.
class AdapterConnection
{
public:
    virtual ~AdapterConnection() = default;
    virtual std::optional<QList<AdapterRecord>> listEnabled() = 0;
    // Records whose description equals the text exactly.
    virtual std::optional<QList<AdapterRecord>> findByDescription(const QString& description) = 0;
};

// Opens adapter connections: the seam between the panel and the operating system.
class AdapterSource
{
public:
    virtual ~AdapterSource() = default;
    // nullptr when the service cannot be opened.
    virtual std::unique_ptr<AdapterConnection> open() = 0;
};
