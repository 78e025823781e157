#include "scriptedmessageboxes.h"
#include "widgets/xp_progressbar.h"
#include "widgets/xp_progresspictures.h"

#include <QTest>
#include <memory>

namespace {
constexpr int BAR_WIDTH = 100; // pixels
constexpr int BAR_HEIGHT = 16; // pixels; the inside is exactly one block high
constexpr int MIDDLE_ROW = 8;  // pixels; a row through the blocks
// The block pictures start below the frame's edge, so the same row counted inside a picture is
// that much smaller.
constexpr int PICTURE_ROW = MIDDLE_ROW - Xp_ProgressBar::FRAME_EDGE;

std::unique_ptr<Xp_ProgressBar> ShownBar(int width = BAR_WIDTH)
{
    auto bar = std::make_unique<Xp_ProgressBar>();
    bar->resize(width, BAR_HEIGHT);
    bar->show();
    return bar;
}

QImage Grabbed(QWidget& widget)
{
    return widget.grab().toImage();
}

QImage EmptyBar(int width = BAR_WIDTH)
{
    return Grabbed(*ShownBar(width));
}

QColor BlockColor(const ProgressPictures::Set& set, int picture)
{
    return set[picture].pixelColor(0, PICTURE_ROW);
}

QColor At(const QImage& image, int x)
{
    return image.pixelColor(x, MIDDLE_ROW);
}

const QColor WHITE(Qt::white);
} // namespace

class tst_Xp_ProgressBar : public QObject
{
    Q_OBJECT

private slots:
    void shouldHaveDefaultValues();
    void shouldCheckEverySet_data();
    void shouldCheckEverySet();
    void shouldDrawPicturesOfTheirSizes();
    void shouldFillInProportion_data();
    void shouldFillInProportion();
    void shouldRedrawFromTheStartWhenValueFalls();
    void shouldDrawEmptyBarWhenBoundsAreEqual_data();
    void shouldDrawEmptyBarWhenBoundsAreEqual();
    void shouldDrawBlocksOfChosenLook_data();
    void shouldDrawBlocksOfChosenLook();
    void shouldMoveGroupOnEverySet();
    void shouldEmptyMovingBarAtMax();
    void shouldRestartGroupAtRightEnd();
    void shouldResetOnResize();
};

void tst_Xp_ProgressBar::shouldHaveDefaultValues()
{
    Xp_ProgressBar bar;
    QCOMPARE(bar.Min(), 0);
    QCOMPARE(bar.Max(), 100);
    QCOMPARE(bar.Value(), 0);
    QCOMPARE(bar.Style(), 0);
    QCOMPARE(bar.ProgressLook(), 0);
}

void tst_Xp_ProgressBar::shouldCheckEverySet_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("newValue");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<int>("result");

    // The texts are compared letter by letter, so their odd spelling is part of what is checked.
    const QString valueHigh = QStringLiteral("Value can NOT be higher than Maximum !");
    const QString valueLow = QStringLiteral("Value can NOT be smaller than minimum !");
    const QString minHigh = QStringLiteral("Minimum can NOT be biger than maximum !");
    const QString minNegative = QStringLiteral("Minimum can NOT be smaller then 0 !");
    const QString maxLow = QStringLiteral("Maximum can NOT be smaller than minimum !");

    // Each row sets up bounds and value, then sets one property. Here 6 is refused on a bar from 0
    // to 5, so Value stays 3.
    QTest::newRow("value above max") << 0 << 5 << 3 << QByteArray("Value") << 6 << valueHigh << 3;
    QTest::newRow("value below min") << 2 << 5 << 3 << QByteArray("Value") << 1 << valueLow << 3;
    QTest::newRow("value equal to max")
        << 0 << 5 << 3 << QByteArray("Value") << 5 << QString() << 5;
    QTest::newRow("value equal to min")
        << 2 << 5 << 3 << QByteArray("Value") << 2 << QString() << 2;
    QTest::newRow("min above max") << 0 << 100 << 0 << QByteArray("Min") << 200 << minHigh << 0;
    QTest::newRow("min below zero") << 0 << 100 << 0 << QByteArray("Min") << -1 << minNegative << 0;
    // Min may rise to meet Max even though Value is still 0 and now lies below it; no message is
    // expected.
    QTest::newRow("min equal to max") << 0 << 5 << 0 << QByteArray("Min") << 5 << QString() << 5;
    QTest::newRow("max below min") << 10 << 100 << 10 << QByteArray("Max") << 5 << maxLow << 100;
    // There is no message of its own for a negative maximum: Min is 0 here, so -1 is reported as
    // smaller than the minimum.
    QTest::newRow("max below zero") << 0 << 100 << 0 << QByteArray("Max") << -1 << maxLow << 100;
    QTest::newRow("max equal to min")
        << 10 << 100 << 10 << QByteArray("Max") << 10 << QString() << 10;
}

void tst_Xp_ProgressBar::shouldCheckEverySet()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QByteArray, property);
    QFETCH(int, newValue);
    QFETCH(QString, message);
    QFETCH(int, result);

    ScriptedMessageBoxes boxes;
    auto bar = ShownBar();
    bar->setMax(max);
    bar->setMin(min);
    bar->setValue(value);
    QVERIFY(boxes.boxes().isEmpty());
    const QImage before = Grabbed(*bar);

    bar->setProperty(property.constData(), newValue);

    QCOMPARE(bar->property(property.constData()).toInt(), result);
    if (message.isEmpty()) {
        QVERIFY(boxes.boxes().isEmpty());
        return;
    }
    QCOMPARE(boxes.boxes().size(), 1);
    const ScriptedMessageBoxes::Box& box = boxes.boxes().first();
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Stop);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    // A rejected set draws nothing.
    QCOMPARE(Grabbed(*bar), before);
}

void tst_Xp_ProgressBar::shouldDrawPicturesOfTheirSizes()
{
    const QSize block(ProgressPictures::BLOCK_WIDTH, ProgressPictures::BLOCK_HEIGHT);
    for (int look = 0; look < ProgressPictures::LOOK_COUNT; ++look) {
        const ProgressPictures::Set set = ProgressPictures::ForLook(look);
        for (const QImage& picture : set)
            QCOMPARE(picture.size(), block);
        // Picture 2 is the full colour, 1 and 0 lighter copies.
        QVERIFY(BlockColor(set, 2).lightness() < BlockColor(set, 1).lightness());
        QVERIFY(BlockColor(set, 1).lightness() < BlockColor(set, 0).lightness());
    }
    const QImage blank = ProgressPictures::blank();
    QCOMPARE(blank.size(), block);
    QCOMPARE(blank.pixelColor(3, 3), WHITE);
    const QImage frame = ProgressPictures::img();
    QCOMPARE(frame.size(), QSize(59, 13));
    QCOMPARE(frame.pixelColor(29, 6), WHITE);
    QVERIFY(frame.pixelColor(29, 0) != WHITE);
}

void tst_Xp_ProgressBar::shouldFillInProportion_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("lastBlockEnd"); // last pixel column of the fill; 0 for none

    // Blocks of 8 every 10 pixels from x = 4; the right end is width - 4.
    QTest::newRow("empty at min") << 0 << 0;
    // The first block covers 4 to 11.
    QTest::newRow("one fifth") << 1 << 11;
    // The eighth block starts at 4 + 7 * 10 = 74 and ends at 81.
    QTest::newRow("four fifths") << 4 << 81;
    QTest::newRow("max reaches the right end") << 5 << BAR_WIDTH - 4;
}

void tst_Xp_ProgressBar::shouldFillInProportion()
{
    QFETCH(int, value);
    QFETCH(int, lastBlockEnd);

    auto bar = ShownBar();
    bar->setMax(5);
    bar->setValue(value);
    const QImage image = Grabbed(*bar);
    const QColor block = BlockColor(ProgressPictures::master(), 2);

    if (lastBlockEnd == 0) {
        QCOMPARE(image, EmptyBar());
        return;
    }
    QCOMPARE(At(image, 4), block);
    QCOMPARE(At(image, 12), WHITE); // gap between the first two blocks
    QCOMPARE(At(image, lastBlockEnd), block);
    QVERIFY(At(image, lastBlockEnd + 1) != block);
    // The frame stays whole.
    QCOMPARE(At(image, BAR_WIDTH - 1), At(EmptyBar(), BAR_WIDTH - 1));
}

void tst_Xp_ProgressBar::shouldRedrawFromTheStartWhenValueFalls()
{
    auto bar = ShownBar();
    bar->setMax(5);
    bar->setValue(3);
    const QImage three = Grabbed(*bar);
    bar->setValue(1);
    const QImage fallen = Grabbed(*bar);

    auto fresh = ShownBar();
    fresh->setMax(5);
    fresh->setValue(1);
    QVERIFY(fallen != three);
    QCOMPARE(fallen, Grabbed(*fresh));
    QCOMPARE(At(fallen, 25), WHITE);
}

void tst_Xp_ProgressBar::shouldDrawEmptyBarWhenBoundsAreEqual_data()
{
    QTest::addColumn<int>("bound");
    QTest::newRow("both zero") << 0;
    QTest::newRow("both five") << 5;
}

void tst_Xp_ProgressBar::shouldDrawEmptyBarWhenBoundsAreEqual()
{
    QFETCH(int, bound);

    ScriptedMessageBoxes boxes;
    auto bar = ShownBar();
    bar->setMax(bound);
    bar->setMin(bound);
    bar->setValue(bound);
    QVERIFY(boxes.boxes().isEmpty());
    QCOMPARE(bar->Value(), bound);
    QCOMPARE(Grabbed(*bar), EmptyBar());
}

void tst_Xp_ProgressBar::shouldDrawBlocksOfChosenLook_data()
{
    using ProgressPictures::Set;
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QColor>("color");

    const std::array<Set (*)(), ProgressPictures::LOOK_COUNT> sets = {
        ProgressPictures::master,    ProgressPictures::blue,  ProgressPictures::bluemet,
        ProgressPictures::goldmet,   ProgressPictures::grmet, ProgressPictures::greymet,
        ProgressPictures::orangemet, ProgressPictures::redmet};
    const char* names[] = {"master", "blue",    "bluemet",   "goldmet",
                           "grmet",  "greymet", "orangemet", "redmet"};
    for (int look = 0; look < ProgressPictures::LOOK_COUNT; ++look)
        QTest::newRow(names[look]) << 0 << look << BlockColor(sets[look](), 2);
    QTest::newRow("nine keeps gold") << 3 << 9 << BlockColor(ProgressPictures::goldmet(), 2);
    QTest::newRow("negative keeps blue") << 1 << -1 << BlockColor(ProgressPictures::blue(), 2);
}

void tst_Xp_ProgressBar::shouldDrawBlocksOfChosenLook()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QColor, color);

    auto bar = ShownBar();
    bar->setProgressLook(first);
    bar->setProgressLook(second);
    QCOMPARE(bar->ProgressLook(), second);
    bar->setValue(50);
    QCOMPARE(At(Grabbed(*bar), 5), color);
}

void tst_Xp_ProgressBar::shouldMoveGroupOnEverySet()
{
    const ProgressPictures::Set set = ProgressPictures::master();
    auto bar = ShownBar();
    bar->setStyle(1);
    bar->setMax(5);

    // Pictures 0, 1 and 2 side by side, 5 pixels apart, from x = 4.
    bar->setValue(1);
    QImage image = Grabbed(*bar);
    QCOMPARE(At(image, 4), BlockColor(set, 0));
    QCOMPARE(At(image, 9), BlockColor(set, 1));
    QCOMPARE(At(image, 14), BlockColor(set, 2));
    QCOMPARE(At(image, 19), WHITE);

    // The same value again moves the group on.
    bar->setValue(1);
    image = Grabbed(*bar);
    QCOMPARE(At(image, 4), WHITE);
    QCOMPARE(At(image, 9), BlockColor(set, 0));
    QCOMPARE(At(image, 14), BlockColor(set, 1));
    QCOMPARE(At(image, 19), BlockColor(set, 2));
    QCOMPARE(At(image, 24), WHITE);
}

void tst_Xp_ProgressBar::shouldEmptyMovingBarAtMax()
{
    auto bar = ShownBar();
    bar->setStyle(1);
    bar->setMax(5);
    for (int value = 0; value < 4; ++value)
        bar->setValue(value);
    bar->setValue(5);
    QCOMPARE(Grabbed(*bar), EmptyBar());
    // And the group starts over at the left.
    bar->setValue(0);
    QCOMPARE(At(Grabbed(*bar), 4), BlockColor(ProgressPictures::master(), 0));
}

void tst_Xp_ProgressBar::shouldRestartGroupAtRightEnd()
{
    const int width = 40;
    const ProgressPictures::Set set = ProgressPictures::master();
    auto bar = ShownBar(width);
    bar->setStyle(1);
    // Positions 4, 9, ... 34; the next, 39, is at the right end.
    for (int step = 0; step < 7; ++step)
        bar->setValue(1);
    QImage image = Grabbed(*bar);
    QCOMPARE(At(image, 34), BlockColor(set, 0));
    QCOMPARE(At(image, 14), WHITE);

    bar->setValue(1);
    image = Grabbed(*bar);
    QCOMPARE(At(image, 3), BlockColor(set, 0));
    QCOMPARE(At(image, 8), BlockColor(set, 1));
    QCOMPARE(At(image, 13), BlockColor(set, 2));
}

void tst_Xp_ProgressBar::shouldResetOnResize()
{
    auto bar = ShownBar();
    bar->setMax(5);
    bar->setValue(5);
    bar->resize(120, BAR_HEIGHT);
    QCOMPARE(Grabbed(*bar), EmptyBar(120));

    // The moving group starts over at the left, too.
    bar->setStyle(1);
    bar->setValue(1);
    bar->setValue(2);
    bar->resize(BAR_WIDTH, BAR_HEIGHT);
    bar->setValue(3);
    QCOMPARE(At(Grabbed(*bar), 4), BlockColor(ProgressPictures::master(), 0));
}

QTEST_MAIN(tst_Xp_ProgressBar)
#include "tst_xp_progressbar.moc"
