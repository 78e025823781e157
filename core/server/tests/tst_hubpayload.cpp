#include "server/hubpayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Every form an MQTT command takes, and what must be refused.
class tst_HubPayload : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void tonesAndNumbers();
    void jsonStringAsQtWritesIt_data();
    void jsonStringAsQtWritesIt();
};

void tst_HubPayload::parse_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("button"); // -1: refused
    // Captions, as the buttons show them; blanks around are no part of the name.
    QTest::newRow("声音1+闪光") << QByteArray("声音1+闪光") << 0;
    QTest::newRow("声音2+闪光") << QByteArray("声音2+闪光") << 1;
    QTest::newRow("声音1") << QByteArray("声音1") << 2;
    QTest::newRow("声音2") << QByteArray("声音2") << 3;
    QTest::newRow("闪光") << QByteArray("闪光") << 4;
    QTest::newRow("全关闭 with newline") << QByteArray("全关闭\n") << 5;
    // English keys, any case.
    QTest::newRow("sound1_flash") << QByteArray("sound1_flash") << 0;
    QTest::newRow("FLASH") << QByteArray("FLASH") << 4;
    QTest::newRow("off") << QByteArray("off") << 5;
    // The unit's own mode numbers, not the button order.
    QTest::newRow("0 is all off") << QByteArray("0") << 5;
    QTest::newRow("1 is sound 1 with flash") << QByteArray("1") << 0;
    // Mode number and button index must not be mixed up: payload 2 gives button 4, while button 2
    // has mode number 3.
    QTest::newRow("2 is flash") << QByteArray("2") << 4;
    QTest::newRow("3 is sound 1") << QByteArray("3") << 2;
    QTest::newRow("4 is sound 2 with flash") << QByteArray("4") << 1;
    QTest::newRow("5 is sound 2") << QByteArray("5") << 3;
    QTest::newRow("ON sounds the default") << QByteArray("ON") << 0;
    QTest::newRow("OFF") << QByteArray("OFF") << 5;
    // JSON.
    QTest::newRow("mode by caption") << QByteArray(R"({"mode":"声音2"})") << 3;
    QTest::newRow("mode by number") << QByteArray(R"({"mode": 2})") << 4;
    QTest::newRow("ha on with tone") << QByteArray(R"({"state":"ON","tone":"闪光"})") << 4;
    QTest::newRow("ha on without tone") << QByteArray(R"({"state":"ON"})") << 0;
    QTest::newRow("ha off") << QByteArray(R"({"state":"OFF"})") << 5;
    // With OFF the tone has no say, so one left over from an earlier command does not get in the
    // way.
    QTest::newRow("ha off ignores a tone") << QByteArray(R"({"state":"OFF","tone":"闪光"})") << 5;
    // Refused.
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("blank") << QByteArray("  \n") << -1;
    QTest::newRow("unknown name") << QByteArray("声音3") << -1;
    // One past the highest mode number, 5.
    QTest::newRow("6") << QByteArray("6") << -1;
    QTest::newRow("-1") << QByteArray("-1") << -1;
    QTest::newRow("1.5") << QByteArray("1.5") << -1;
    // The whole text has to be a name; finding one inside a sentence is not enough.
    QTest::newRow("caption inside text") << QByteArray("please 声音1") << -1;
    // The first two bytes of 声, which is E5 A3 B0 in UTF-8.
    QTest::newRow("broken utf-8") << QByteArray("\xe5\xa3") << -1;
    QTest::newRow("broken json") << QByteArray(R"({"mode":)") << -1;
    QTest::newRow("json array") << QByteArray(R"(["声音1"])") << -1;
    QTest::newRow("json without mode or state") << QByteArray(R"({"tone":"声音1"})") << -1;
    // A fraction is refused and not rounded to mode 2 or 3.
    QTest::newRow("json mode 2.5") << QByteArray(R"({"mode":2.5})") << -1;
    QTest::newRow("json mode true") << QByteArray(R"({"mode":true})") << -1;
    QTest::newRow("json state blink") << QByteArray(R"({"state":"BLINK"})") << -1;
    // All off is a mode but not a tone, so together with ON it is refused and does not switch the
    // unit off.
    QTest::newRow("json tone that is off") << QByteArray(R"({"state":"ON","tone":"全关闭"})") << -1;
    QTest::newRow("json unknown tone") << QByteArray(R"({"state":"ON","tone":"bell"})") << -1;
}

void tst_HubPayload::parse()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, button);
    QString error;
    const std::optional<int> parsed = HubPayload::ParseCommand(payload, &error);
    if (button < 0) {
        // value_or lets the message be built whether or not there is a value.
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(-1))));
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(*parsed, button);
    }
}

void tst_HubPayload::tonesAndNumbers()
{
    // Home Assistant's tones are the five that sound or flash; each one parses back to itself.
    const QStringList tones = HubPayload::Tones();
    QCOMPARE(tones.size(), 5);
    QVERIFY(!tones.contains(QStringLiteral("全关闭")));
    // Goes through all six buttons, including 5, which is no tone. Button 4, for example, has mode
    // number 2, and the payload 2 has to lead back to 4.
    for (int button = 0; button < 6; ++button) {
        QString error;
        QCOMPARE(
            HubPayload::ParseCommand(QByteArray::number(HubPayload::ModeNumber(button)), &error),
            std::optional<int>(button));
        QCOMPARE(HubPayload::ParseCommand(HubPayload::ModeKey(button).toUtf8(), &error),
                 std::optional<int>(button));
    }
}

void tst_HubPayload::jsonStringAsQtWritesIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << QStringLiteral("window");
    QTest::newRow("Chinese") << QStringLiteral("东厅 B栋3楼");
    QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c\"");
    QTest::newRow("controls") << QStringLiteral("\t\n\r\b\f") + QChar(0x01) + QChar(0x1f);
    QTest::newRow("DEL and the line separators")
        << QString(QChar(0x7f)) + QChar(0x2028) + QChar(0x2029);
    QTest::newRow("beyond the BMP") << QStringLiteral("铃🔔");
    QTest::newRow("a lone surrogate") << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b");
    QTest::newRow("slash") << QStringLiteral("quillon/site/terminal/%E4/1/set");
}

void tst_HubPayload::jsonStringAsQtWritesIt()
{
    QFETCH(QString, text);
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QCOMPARE(HubPayload::JsonString(text), array.mid(1, array.size() - 2));
}

// Parsing needs no event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(tst_HubPayload)
#include "tst_hubpayload.moc"
