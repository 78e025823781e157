#pragma once

#include "adaptersource.h"

#include <QHash>
#include <QString>

// The default gateway of each interface, as dotted text, read from the text of the kernel's
// IPv4 routing table (/proc/net/route). Lines that cannot be read are skipped.
QHash<QString, QString> DefaultGateways(const QString& routeTable);

// The adapters of this machine: Qt's interface list, gateways from the kernel's routing table.
class SystemAdapterSource : public AdapterSource
{
public:
    explicit SystemAdapterSource(const QString& routeTablePath = QStringLiteral("/proc/net/route"));

    std::unique_ptr<AdapterConnection> open() override;

private:
    QString m_routeTablePath;
};
