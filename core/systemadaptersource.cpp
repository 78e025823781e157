#include "systemadaptersource.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>

namespace {
constexpr quint32 RTF_GATEWAY = 0x2; // route flag: the destination is reached through a gateway
constexpr int ROUTE_FIELDS = 8;      // Iface Destination Gateway Flags RefCnt Use Metric Mask

struct DefaultRoute
{
    QString gateway;
    uint metric = 0;
};

std::optional<quint32> HexField(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

// The table holds addresses in the kernel's byte order: the first octet is the lowest byte.
QString DottedFromRouteHex(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 24) & 0xFF);
}

QString ReadRouteTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll());
}

// An IP-enabled adapter: up, not loopback, with an IPv4 address.
std::optional<AdapterRecord> RecordOf(const QNetworkInterface& iface,
                                      const QHash<QString, QString>& gateways)
{
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
        return std::nullopt;
    const QList<QNetworkAddressEntry> entries = iface.addressEntries();
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        return AdapterRecord{iface.name(), entry.ip().toString(), entry.netmask().toString(),
                             gateways.value(iface.name())};
    }
    return std::nullopt;
}

// Asks the system afresh at every call: nothing is kept between calls.
class SystemAdapterConnection : public AdapterConnection
{
public:
    explicit SystemAdapterConnection(const QString& routeTablePath)
        : m_routeTablePath(routeTablePath)
    {
    }

    std::optional<QList<AdapterRecord>> listEnabled() override
    {
        const QHash<QString, QString> gateways = DefaultGateways(ReadRouteTable(m_routeTablePath));
        QList<AdapterRecord> records;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : interfaces) {
            if (const auto record = RecordOf(iface, gateways))
                records.append(*record);
        }
        return records;
    }

    std::optional<QList<AdapterRecord>> findByDescription(const QString& description) override
    {
        const QList<AdapterRecord> records = *listEnabled();
        QList<AdapterRecord> found;
        for (const AdapterRecord& record : records) {
            if (record.description == description)
                found.append(record);
        }
        return found;
    }

private:
    QString m_routeTablePath;
};
} // namespace

QHash<QString, QString> DefaultGateways(const QString& routeTable)
{
    QHash<QString, DefaultRoute> routes;
    const QStringList lines = routeTable.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < ROUTE_FIELDS)
            continue;
        const QString& iface = fields[0];
        const auto destination = HexField(fields[1]);
        const auto gateway = HexField(fields[2]);
        const auto routeFlags = HexField(fields[3]);
        bool metricRead = false;
        const uint metric = fields[6].toUInt(&metricRead);
        const auto mask = HexField(fields[7]);
        // The header line and anything garbled fail here; so do routes that are not the default
        // (0.0.0.0/1 of a VPN has destination 0 too, but not mask 0).
        if (!destination || !gateway || !routeFlags || !metricRead || !mask || *destination != 0 ||
            *mask != 0 || !(*routeFlags & RTF_GATEWAY))
            continue;
        // Several default routes on one interface: the one the kernel uses, the lowest metric.
        const auto known = routes.constFind(iface);
        if (known == routes.constEnd() || metric < known->metric)
            routes.insert(iface, {DottedFromRouteHex(*gateway), metric});
    }
    QHash<QString, QString> gateways;
    for (auto it = routes.cbegin(); it != routes.cend(); ++it)
        gateways.insert(it.key(), it->gateway);
    return gateways;
}

SystemAdapterSource::SystemAdapterSource(const QString& routeTablePath)
    : m_routeTablePath(routeTablePath)
{
}

std::unique_ptr<AdapterConnection> SystemAdapterSource::open()
{
    return std::make_unique<SystemAdapterConnection>(m_routeTablePath);
}
