#include "ipbox.h"
#include "ipfield.h"

#include <QApplication>
#include <QFrame>
#include <QTest>

namespace {
// No row of the writing table has 9, 8, 7 or 6 as a part, so a refused write that had changed even
// one field would show.
const QString PREVIOUS = QStringLiteral("9.8.7.6");

// Types each character into whichever field has the focus, as the operator's keyboard does.
void TypeIntoFocus(const QString& keys)
{
    for (const QChar c : keys) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClicks(target, QString(c));
    }
}
} // namespace

class tst_IpBox : public QObject
{
    Q_OBJECT
private slots:
    void readsZerosAfterCreation();
    void writeAddress_data();
    void writeAddress();
    void countIF_data();
    void countIF();
    void clearedFieldReadsZero();
    void typing_data();
    void typing();
    void controlFillsItsArea();
};

void tst_IpBox::readsZerosAfterCreation()
{
    ipBox box;
    QCOMPARE(box.Address(), QStringLiteral("0.0.0.0"));
}

void tst_IpBox::writeAddress_data()
{
    // error is 0 for an accepted text. Rows that are refused expect PREVIOUS back, so a write
    // takes effect as a whole or not at all.
    QTest::addColumn<QString>("newIP");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("address");

    QTest::newRow("dotted quad") << "192.168.1.20" << 0 << "192.168.1.20";
    // Two dots give the format error, while "1.2.3." below has three and is refused for its empty
    // last part instead.
    QTest::newRow("two dots") << "192.168.1" << ipBox::ERROR_FORMAT << PREVIOUS;
    QTest::newRow("empty text") << "" << ipBox::ERROR_FORMAT << PREVIOUS;
    // Parts after the fourth are ignored, even one that is no number, as the last row shows.
    QTest::newRow("five parts") << "1.2.3.4.5" << 0 << "1.2.3.4";
    QTest::newRow("ending in a dot") << "1.2.3." << ipBox::ERROR_TYPE_MISMATCH << PREVIOUS;
    QTest::newRow("dots only") << "..." << ipBox::ERROR_TYPE_MISMATCH << PREVIOUS;
    QTest::newRow("letters") << "1.2.x.4" << ipBox::ERROR_TYPE_MISMATCH << PREVIOUS;
    QTest::newRow("256") << "256.1.1.1" << ipBox::ERROR_OVERFLOW << PREVIOUS;
    QTest::newRow("last part too large")
        << "1.1.1.99999999999" << ipBox::ERROR_OVERFLOW << PREVIOUS;
    // -1 counts as a number out of range, not as text of the wrong type.
    QTest::newRow("negative") << "1.-1.1.1" << ipBox::ERROR_OVERFLOW << PREVIOUS;
    QTest::newRow("leading zeros") << "010.001.000.001" << 0 << "10.1.0.1";
    QTest::newRow("blanks around digits") << " 1 .2 . 3\t.4 " << 0 << "1.2.3.4";
    QTest::newRow("bad part after the fourth") << "1.2.3.4.x" << 0 << "1.2.3.4";
}

void tst_IpBox::writeAddress()
{
    QFETCH(QString, newIP);
    QFETCH(int, error);
    QFETCH(QString, address);
    ipBox box;
    QVERIFY(!box.setAddress(PREVIOUS).isError());

    const ipBox::Error result = box.setAddress(newIP);
    QCOMPARE(result.number, error);
    QCOMPARE(result.isError(), error != 0);
    // Only the format error has its exact words compared; other refusals need some text, and
    // success needs none.
    if (error == ipBox::ERROR_FORMAT)
        QCOMPARE(result.description, QStringLiteral("Ip 地址格式错误\r\n"
                                                    "正确的格式应该为: 255.255.255.255"));
    else
        QCOMPARE(result.description.isEmpty(), error == 0);
    QCOMPARE(box.Address(), address);
}

void tst_IpBox::countIF_data()
{
    QTest::addColumn<QString>("lzExpr");
    QTest::addColumn<QString>("nChar");
    QTest::addColumn<int>("count");
    QTest::newRow("dots of an address") << "192.168.1.20"
                                        << "." << 3;
    QTest::newRow("empty text") << ""
                                << "." << 0;
    // The text holds one '.' and one '-'. Only the first character of nChar is counted, so the
    // result is 1 and not 2.
    QTest::newRow("first character only") << "a.b-c"
                                          << ".-" << 1;
    QTest::newRow("empty character") << "a.b"
                                     << "" << 0;
}

void tst_IpBox::countIF()
{
    QFETCH(QString, lzExpr);
    QFETCH(QString, nChar);
    QFETCH(int, count);
    QCOMPARE(ipBox::CountIF(lzExpr, nChar), count);
}

void tst_IpBox::clearedFieldReadsZero()
{
    ipBox box;
    QVERIFY(!box.setAddress(QStringLiteral("10.20.30.40")).isError());
    // Deleting the selection leaves the field with no text at all, not with "0"; Address() has to
    // supply the 0 for it.
    box.field(2)->selectAll();
    QTest::keyClick(box.field(2), Qt::Key_Delete);
    QCOMPARE(box.field(2)->text(), QString());
    QCOMPARE(box.Address(), QStringLiteral("10.20.0.40"));
}

void tst_IpBox::typing_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("address");
    QTest::newRow("dots move on") << "192.168.1.20"
                                  << "192.168.1.20";
    QTest::newRow("three digits move on") << "192168001020"
                                          << "192.168.1.20";
    // The third digit of 192 has already moved the focus, so the dot after it must not move it
    // again, or 168 would land in the third field.
    QTest::newRow("dot after three digits is not a skip") << "192.168.001.20"
                                                          << "192.168.1.20";
    QTest::newRow("300 is capped at 255") << "300.1.1.1"
                                          << "255.1.1.1";
    QTest::newRow("260 in the last field is capped") << "1.2.3.260"
                                                     << "1.2.3.255";
    QTest::newRow("no fourth digit in the last field") << "1.2.3.1234"
                                                       << "1.2.3.123";
    QTest::newRow("letters are refused") << "1a2.b3.4.5"
                                         << "12.3.4.5";
    QTest::newRow("dot in an empty field stays") << "1.\b.2.3.4"
                                                 << "1.2.3.4";
    // The first \b removes the 2, the second finds the field empty and goes back to the first one,
    // where 5 joins the 1 that is still there: 15.
    QTest::newRow("backspace in an empty field goes back") << "1.2\b\b5"
                                                           << "15.0.0.0";
}

void tst_IpBox::typing()
{
    QFETCH(QString, keys);
    QFETCH(QString, address);
    ipBox box;
    box.resize(120, 22);
    box.show();
    QApplication::setActiveWindow(&box);
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.field(0)->setFocus();
    box.field(0)->selectAll();
    QCOMPARE(QApplication::focusWidget(), box.field(0));

    TypeIntoFocus(keys);
    QCOMPARE(box.Address(), address);
}

void tst_IpBox::controlFillsItsArea()
{
    ipBox box;
    box.show();
    box.resize(150, 24);
    QCOMPARE(box.control()->geometry(), QRect(0, 0, 150, 24));
    // Narrower but taller than before, so the inner control has to follow both a shrinking and a
    // growing side.
    box.resize(90, 30);
    QCOMPARE(box.control()->geometry(), QRect(0, 0, 90, 30));
}

// The moc file is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_IpBox)
#include "tst_ipbox.moc"
