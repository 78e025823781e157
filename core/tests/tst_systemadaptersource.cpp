#include "systemadaptersource.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTemporaryFile>
#include <QTest>

namespace {
// As the kernel writes it: a header, tab-separated fields, trailing blanks.
const QString HEADER = QStringLiteral(
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT"
    "                                                       \n");

QString RouteLine(const char* iface, const char* destination, const char* gateway,
                  const char* flags, const char* metric, const char* mask)
{
    return QStringLiteral("%1\t%2\t%3\t%4\t0\t0\t%5\t%6\t0\t0\t0            \n")
        .arg(QLatin1String(iface), QLatin1String(destination), QLatin1String(gateway),
             QLatin1String(flags), QLatin1String(metric), QLatin1String(mask));
}
} // namespace

using Gateways = QHash<QString, QString>;

class tst_SystemAdapterSource : public QObject
{
    Q_OBJECT
private slots:
    void readsDefaultGateways_data();
    void readsDefaultGateways();
    void listsUpNonLoopbackIpv4Interfaces();
    void gatewayComesFromTheRouteFile();
};

void tst_SystemAdapterSource::readsDefaultGateways_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<Gateways>("expected");

    QTest::newRow("empty text") << QString() << Gateways();
    QTest::newRow("header only") << HEADER << Gateways();
    QTest::newRow("default route, little-endian gateway")
        << HEADER + RouteLine("eth0", "00000000", "0101A8C0", "0003", "100", "00000000") +
               RouteLine("eth0", "0001A8C0", "00000000", "0001", "100", "00FFFFFF")
        << Gateways{{QStringLiteral("eth0"), QStringLiteral("192.168.1.1")}};
    QTest::newRow("interface with only its own subnet has none")
        << HEADER + RouteLine("eth0", "00000000", "FE01A8C0", "0003", "0", "00000000") +
               RouteLine("wlan0", "0000000A", "00000000", "0001", "600", "000000FF")
        << Gateways{{QStringLiteral("eth0"), QStringLiteral("192.168.1.254")}};
    QTest::newRow("default route without the gateway flag")
        << HEADER + RouteLine("tun0", "00000000", "0100000A", "0001", "0", "00000000")
        << Gateways();
    QTest::newRow("half of the address space is no default route")
        << HEADER + RouteLine("tun0", "00000000", "0100080A", "0003", "0", "00000080")
        << Gateways();
    QTest::newRow("lowest metric wins on one interface")
        << HEADER + RouteLine("eth0", "00000000", "0200000A", "0003", "200", "00000000") +
               RouteLine("eth0", "00000000", "0100000A", "0003", "100", "00000000") +
               RouteLine("eth0", "00000000", "0300000A", "0003", "100", "00000000")
        << Gateways{{QStringLiteral("eth0"), QStringLiteral("10.0.0.1")}};
    QTest::newRow("one gateway per interface")
        << HEADER + RouteLine("eth0", "00000000", "0101A8C0", "0003", "100", "00000000") +
               RouteLine("wlan0", "00000000", "0100000A", "0003", "600", "00000000")
        << Gateways{{QStringLiteral("eth0"), QStringLiteral("192.168.1.1")},
                    {QStringLiteral("wlan0"), QStringLiteral("10.0.0.1")}};
    QTest::newRow("malformed lines are skipped")
        << HEADER + QStringLiteral("eth1\t00000000\n") +
               RouteLine("eth2", "0000000G", "0101A8C0", "0003", "0", "00000000") +
               RouteLine("eth3", "00000000", "zz01A8C0", "0003", "0", "00000000") +
               RouteLine("eth4", "00000000", "0101A8C0", "0003", "x", "00000000") +
               QStringLiteral("garbage garbage garbage garbage garbage garbage garbage garbage\n") +
               RouteLine("eth0", "00000000", "0101A8C0", "0003", "0", "00000000")
        << Gateways{{QStringLiteral("eth0"), QStringLiteral("192.168.1.1")}};
    QTest::newRow("no trailing line end")
        << HEADER + RouteLine("eth0", "00000000", "0101A8C0", "0003", "0", "00000000").trimmed()
        << Gateways{{QStringLiteral("eth0"), QStringLiteral("192.168.1.1")}};
}

void tst_SystemAdapterSource::readsDefaultGateways()
{
    QFETCH(QString, table);
    QFETCH(Gateways, expected);
    QCOMPARE(DefaultGateways(table), expected);
}

void tst_SystemAdapterSource::listsUpNonLoopbackIpv4Interfaces()
{
    // Only reads this machine's interfaces; nothing is sent.
    SystemAdapterSource source;
    const auto connection = source.open();
    QVERIFY(connection);
    const auto records = connection->listEnabled();
    QVERIFY(records);
    QStringList names;
    for (const AdapterRecord& record : *records) {
        names << record.description;
        // The description holds the interface name, so it serves to look up the same interface
        // through Qt.
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(record.description);
        QVERIFY2(iface.isValid(), qPrintable(record.description));
        QVERIFY(iface.flags().testFlag(QNetworkInterface::IsUp));
        QVERIFY(!iface.flags().testFlag(QNetworkInterface::IsLoopBack));
        const QHostAddress ip(record.ipAddress);
        QCOMPARE(ip.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(QHostAddress(record.ipSubnet).protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(!ip.isLoopback());
    }
    QVERIFY(!names.contains(QStringLiteral("lo")));

    // An unknown description gives an empty list, not a failed lookup.
    QCOMPARE(connection->findByDescription(QStringLiteral("no such adapter"))->size(), 0);
    // The checks above also hold for an empty list, but the lookup below needs a record to search
    // for.
    if (records->isEmpty())
        QSKIP("this machine has no IP-enabled adapter to look up");
    const AdapterRecord first = records->first();
    const auto found = connection->findByDescription(first.description);
    QVERIFY(found);
    QCOMPARE(found->size(), 1);
    QCOMPARE(found->first().ipAddress, first.ipAddress);
    // Exact match only.
    QCOMPARE(connection->findByDescription(first.description + QLatin1Char(' '))->size(), 0);
}

void tst_SystemAdapterSource::gatewayComesFromTheRouteFile()
{
    // The source is a temporary that is gone after this statement, so the connection has to work
    // without it.
    const auto connection = SystemAdapterSource().open();
    const auto records = connection->listEnabled();
    if (!records || records->isEmpty())
        QSKIP("this machine has no IP-enabled adapter");
    const QString name = records->first().description;

    // The kernel's own table, read through procfs whose files tell no size.
    QFile kernel(QStringLiteral("/proc/net/route"));
    if (kernel.open(QIODevice::ReadOnly)) {
        const Gateways kernelGateways = DefaultGateways(QString::fromLatin1(kernel.readAll()));
        // value() gives an empty string for an interface without a default route, and the record
        // must then hold the same.
        QCOMPARE(records->first().defaultGateway, kernelGateways.value(name));
    }

    QTemporaryFile routes;
    QVERIFY(routes.open());
    // The row carries a real interface name because gateways are matched to adapters by name. Four
    // different bytes expose a wrong byte order: 0A0B0C0D has to come out as 13.12.11.10.
    routes.write(
        (HEADER +
         QStringLiteral("%1\t00000000\t0A0B0C0D\t0003\t0\t0\t0\t00000000\t0\t0\t0\n").arg(name))
            .toLatin1());
    // Closing writes out the buffered row before the source opens the file by name. The file
    // itself stays until routes is destroyed.
    routes.close();
    const auto withFixture = SystemAdapterSource(routes.fileName()).open()->findByDescription(name);
    QCOMPARE(withFixture->first().defaultGateway, QStringLiteral("13.12.11.10"));

    // No route table at all: no gateway, the adapter is still listed.
    const auto without =
        SystemAdapterSource(routes.fileName() + QStringLiteral(".missing")).open()->listEnabled();
    QCOMPARE(without->first().description, name);
    QCOMPARE(without->first().defaultGateway, QString());
}

QTEST_GUILESS_MAIN(tst_SystemAdapterSource)
#include "tst_systemadaptersource.moc"
