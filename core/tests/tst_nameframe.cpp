#include "hexcodec.h"
#include "linkprotocol.h"
#include "nameframe.h"

#include <QTest>

using namespace NameFrame;

// The names frame the terminal sends after its announcement, and what servers of the old rules
// make of it.
class tst_NameFrame : public QObject
{
    Q_OBJECT
private slots:
    void namesRoundTrip_data();
    void namesRoundTrip();
    void parseRefusesWhatIsNotOneCleanFrame_data();
    void parseRefusesWhatIsNotOneCleanFrame();
    void cleanKeepsWholeCharactersWithinTheLimit_data();
    void cleanKeepsWholeCharactersWithinTheLimit();
    void oldServerRulesPassOverTheFrame();
};

namespace {
Names Sample()
{
    Names names;
    names.terminal = QStringLiteral("一号厅-终端");
    names.units[0] = QStringLiteral("B栋3楼东楼梯");
    names.units[2] = QStringLiteral("Lobby west");
    names.units[7] = QStringLiteral("😀 roof");
    return names;
}

QByteArray Body(const QByteArray& body)
{
    return QByteArray::fromHex("FA0106") + char(body.size() / 128) + char(body.size() % 128) + body;
}
} // namespace

void tst_NameFrame::namesRoundTrip_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<int>("bytes");
    QTest::newRow("nothing named") << QString() << QStringList() << 5 + 9;
    QTest::newRow("terminal only") << QStringLiteral("pc-7") << QStringList() << 5 + 4 + 9;
    QTest::newRow("Chinese names") << QStringLiteral("一号厅")
                                   << QStringList{QStringLiteral("B栋3楼东楼梯")} << 5 + 9 + 17 + 9;
    QTest::newRow("all eight units")
        << QStringLiteral("t") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}
        << 5 + 1 + 8 + 9;
    // 130 body bytes: the length needs both of its bytes.
    QTest::newRow("length above 127")
        << QString(121, QLatin1Char('x')) << QStringList() << 5 + 121 + 9;
}

void tst_NameFrame::namesRoundTrip()
{
    QFETCH(QString, terminal);
    QFETCH(QStringList, units);
    QFETCH(int, bytes);
    Names names;
    names.terminal = terminal;
    for (qsizetype k = 0; k < units.size(); ++k)
        names.units[size_t(k)] = units[k];
    const QByteArray frame = Make(names);
    QCOMPARE(frame.size(), bytes);
    QCOMPARE(FrameBytes(frame), bytes);
    const std::optional<Names> parsed = Parse(frame);
    QVERIFY(parsed);
    QCOMPARE(parsed->terminal, terminal);
    for (int unit = 0; unit < ALARM_UNIT_COUNT; ++unit)
        QCOMPARE(parsed->units[size_t(unit)], units.value(unit));
}

void tst_NameFrame::parseRefusesWhatIsNotOneCleanFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray nine(9, '\0');
    QTest::newRow("announcement") << QByteArray::fromHex("FA010103");
    QTest::newRow("head only") << QByteArray::fromHex("FA0106");
    QTest::newRow("one name short") << Body(QByteArray(8, '\0'));
    QTest::newRow("one name long") << Body(QByteArray(10, '\0'));
    QTest::newRow("last name not ended") << Body(QByteArray("a") + QByteArray(8, '\0') + "b");
    QTest::newRow("one byte cut") << Make(Sample()).chopped(1);
    QTest::newRow("one byte more") << Make(Sample()) + '\0';
    QTest::newRow("broken UTF-8") << Body(QByteArray("\xE4\xB8") + nine);
    QTest::newRow("overlong UTF-8 of '/'") << Body(QByteArray("\xC0\xAF") + nine);
    QTest::newRow("control character") << Body(QByteArray("a\tb") + nine);
    QTest::newRow("blank at the end") << Body(QByteArray("ab ") + nine);
    QTest::newRow("length byte 0x80") << QByteArray::fromHex("FA01068009") + nine;
    QByteArray tooLong(LinkFrame::NAME_BYTES_MAX + 1, 'x');
    QTest::newRow("name above the limit") << Body(tooLong + nine);
}

void tst_NameFrame::parseRefusesWhatIsNotOneCleanFrame()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!Parse(bytes));
}

void tst_NameFrame::cleanKeepsWholeCharactersWithinTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clean");
    QTest::newRow("unchanged") << QStringLiteral("B栋3楼东楼梯") << QStringLiteral("B栋3楼东楼梯");
    QTest::newRow("blanks at the ends") << QStringLiteral("  east  ") << QStringLiteral("east");
    QTest::newRow("controls dropped")
        << QStringLiteral("a\tb\r\nc\u200Bd") << QStringLiteral("abcd");
    // 43 characters of three bytes each: 129 bytes, one character too many.
    QTest::newRow("cut before the limit")
        << QString(43, QChar(0x4E00)) << QString(42, QChar(0x4E00));
    // A character outside the basic plane is two UTF-16 units: never cut between them.
    QString emoji;
    for (int k = 0; k < 33; ++k)
        emoji += QStringLiteral("😀");
    QTest::newRow("surrogate pair kept whole") << emoji << emoji.left(64);
}

void tst_NameFrame::cleanKeepsWholeCharactersWithinTheLimit()
{
    QFETCH(QString, name);
    QFETCH(QString, clean);
    QCOMPARE(Clean(name), clean);
    QVERIFY(Clean(name).toUtf8().size() <= LinkFrame::NAME_BYTES_MAX);
}

void tst_NameFrame::oldServerRulesPassOverTheFrame()
{
    Names longest;
    longest.terminal = QString(LinkFrame::NAME_BYTES_MAX / 3, QChar(0x9FA5));
    longest.units.fill(QStringLiteral("😀").repeated(LinkFrame::NAME_BYTES_MAX / 4));
    for (const Names& names : {Sample(), Names{}, longest}) {
        const QByteArray frame = Make(names);
        const QString text = PMakeBinToStr(frame);
        // A server that takes each arrival as one text sees no announcement in it.
        QVERIFY2(!IsAnnounceStr(text), qPrintable(text));
        // A server that frames by kind looks for the next FA 01 after an unknown kind: there is
        // no 0xFA anywhere after the frame's own start.
        QVERIFY2(frame.indexOf(char(0xFA), 1) < 0, qPrintable(text));
    }
}

QTEST_APPLESS_MAIN(tst_NameFrame)
#include "tst_nameframe.moc"
