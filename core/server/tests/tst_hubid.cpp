#include "server/hubid.h"

#include <QSet>
#include <QTest>

// The topic levels and Home Assistant ids made from site and terminal names: one per name,
// readable back, within the characters each place allows.
class tst_HubId : public QObject
{
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void differentNamesNeverShareAnId();
    void onlyWhatTheEncodingMakesIsReadBack_data();
    void onlyWhatTheEncodingMakesIsReadBack();
};

void tst_HubId::encodings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("idPart");
    QTest::newRow("address") << QStringLiteral("10.0.0.5") << QStringLiteral("10.0.0.5")
                             << QStringLiteral("10_2E0_2E0_2E5");
    QTest::newRow("address and slot")
        << QStringLiteral("10.0.0.5_3") << QStringLiteral("10.0.0.5_3")
        << QStringLiteral("10_2E0_2E0_2E5_5F3");
    QTest::newRow("IPv6 loopback")
        << QStringLiteral("::1") << QStringLiteral("::1") << QStringLiteral("_3A_3A1");
    QTest::newRow("一号厅") << QStringLiteral("一号厅")
                            << QStringLiteral("%E4%B8%80%E5%8F%B7%E5%8E%85")
                            << QStringLiteral("_E4_B8_80_E5_8F_B7_E5_8E_85");
    QTest::newRow("二号厅") << QStringLiteral("二号厅")
                            << QStringLiteral("%E4%BA%8C%E5%8F%B7%E5%8E%85")
                            << QStringLiteral("_E4_BA_8C_E5_8F_B7_E5_8E_85");
    QTest::newRow("second claim of a name")
        << QStringLiteral("pc-7~2") << QStringLiteral("pc-7~2") << QStringLiteral("pc_2D7_7E2");
    QTest::newRow("wildcards and separators")
        << QStringLiteral("a/b+c#d e") << QStringLiteral("a%2Fb%2Bc%23d%20e")
        << QStringLiteral("a_2Fb_2Bc_23d_20e");
    QTest::newRow("the escapes themselves")
        << QStringLiteral("5%_x") << QStringLiteral("5%25_x") << QStringLiteral("5_25_5Fx");
    QTest::newRow("outside the basic plane")
        << QStringLiteral("😀") << QStringLiteral("%F0%9F%98%80") << QStringLiteral("_F0_9F_98_80");
    QTest::newRow("empty") << QString() << QString() << QString();
}

void tst_HubId::encodings()
{
    QFETCH(QString, name);
    QFETCH(QString, level);
    QFETCH(QString, idPart);
    QCOMPARE(HubId::TopicLevel(name), level);
    QCOMPARE(HubId::IdPart(name), idPart);
    QCOMPARE(HubId::FromTopicLevel(level), std::optional<QString>(name));
    QCOMPARE(HubId::FromIdPart(idPart), std::optional<QString>(name));
    // Home Assistant takes [a-zA-Z0-9_-] in discovery topics; '-' only joins the parts.
    for (const QChar c : idPart)
        QVERIFY2((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_'),
                 qPrintable(idPart));
}

void tst_HubId::differentNamesNeverShareAnId()
{
    // Names that replacing bytes with '_' once turned into one id, and names that only a
    // careless join of site and terminal would confuse.
    const QList<std::pair<QString, QString>> pairs{
        {QStringLiteral("一号厅"), QStringLiteral("pc")},
        {QStringLiteral("二号厅"), QStringLiteral("pc")},
        {QStringLiteral("___"), QStringLiteral("pc")},
        {QStringLiteral("site"), QStringLiteral("a_b")},
        {QStringLiteral("site"), QStringLiteral("a b")},
        {QStringLiteral("site"), QStringLiteral("a-b")},
        {QStringLiteral("site-a"), QStringLiteral("b")},
        {QStringLiteral("site_a"), QStringLiteral("b")},
        {QStringLiteral("site"), QStringLiteral("10.0.0.5_3")},
        {QStringLiteral("site"), QStringLiteral("10.0.0.5~3")},
        {QStringLiteral("site"), QStringLiteral("10.0.0.53")},
    };
    QSet<QString> ids;
    QSet<QString> devices;
    QSet<QString> levels;
    for (const auto& [site, terminal] : pairs) {
        ids.insert(HubId::UnitId(site, terminal, 1));
        devices.insert(HubId::DeviceId(site, terminal));
        levels.insert(HubId::TopicLevel(site) + QLatin1Char('/') + HubId::TopicLevel(terminal));
    }
    QCOMPARE(ids.size(), pairs.size());
    QCOMPARE(devices.size(), pairs.size());
    QCOMPARE(levels.size(), pairs.size());
    QVERIFY(HubId::UnitId(QStringLiteral("s"), QStringLiteral("t"), 1) !=
            HubId::UnitId(QStringLiteral("s"), QStringLiteral("t"), 2));
    QCOMPARE(HubId::UnitId(QStringLiteral("一号厅"), QStringLiteral("pc"), 3),
             QStringLiteral("quillon-_E4_B8_80_E5_8F_B7_E5_8E_85-pc-3"));
}

void tst_HubId::onlyWhatTheEncodingMakesIsReadBack_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("idPart");
    QTest::newRow("cut escape") << QStringLiteral("a%E") << QStringLiteral("a_E");
    QTest::newRow("lower-case hex") << QStringLiteral("%e4%b8%80") << QStringLiteral("_e4_b8_80");
    QTest::newRow("escape of a kept byte") << QStringLiteral("%41") << QStringLiteral("_41");
    QTest::newRow("byte that must be escaped") << QStringLiteral("a b") << QStringLiteral("a.b");
    QTest::newRow("broken UTF-8") << QStringLiteral("%E4%B8") << QStringLiteral("_E4_B8");
    QTest::newRow("non-ASCII as it is") << QStringLiteral("一") << QStringLiteral("一");
}

void tst_HubId::onlyWhatTheEncodingMakesIsReadBack()
{
    QFETCH(QString, level);
    QFETCH(QString, idPart);
    QVERIFY(!HubId::FromTopicLevel(level));
    QVERIFY(!HubId::FromIdPart(idPart));
}

QTEST_APPLESS_MAIN(tst_HubId)
#include "tst_hubid.moc"
