#include "widgets/panelinstance.h"
#include "widgets/xpcontainer.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {
using Colors = QList<quint32>; // header light, header dark, back light, back dark, border, text
using LineChecks = QList<QPair<int, QColor>>; // pixel row, colour across the panel

// The position in the list is the meaning: tests index it directly, such as colors[0] for the
// header's top line and colors[4] for the border. A changed order here must also be made in
// colorsOf().
const Colors THEME0 = {16244947, 15582631, 16577775, 16443612, 14467501, 8072450};
const Colors THEME6 = {13820669, 10995450, 15726078, 14543357, 10469626, 1455725};

Colors ColorsOf(const XPContainer& panel)
{
    return {panel.HeaderLightColor(), panel.HeaderDarkColor(), panel.BackLightColor(),
            panel.BackDarkColor(),    panel.BorderColor(),     panel.TextColor()};
}

QColor Rgb(quint32 number)
{
    return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
}

quint32 Number(int red, int green, int blue)
{
    return quint32(red) | quint32(green) << 8 | quint32(blue) << 16;
}

QImage Grabbed(QWidget& widget)
{
    return widget.grab().toImage();
}

bool RowIsUniform(const QImage& image, int y, int left, int right)
{
    for (int x = left; x <= right; ++x)
        if (image.pixel(x, y) != image.pixel(left, y))
            return false;
    return true;
}

// The signal a table row expects. None demands that all three spies stay empty.
enum class Raised
{
    None,
    Down,
    Move,
    Up
};

void Send(QWidget& widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}
} // namespace

// Test data columns need a registered metatype for this enum. The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Raised)

class tst_XPContainer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data runs first to
    // fill the rows for the slot of the same name. Renaming one of a pair breaks the link.
    void shouldHaveDefaultValues();
    void shouldApplyThemeColours_data();
    void shouldApplyThemeColours();
    void shouldRestoreThemeColoursWhenAppliedAgain();
    void shouldPaintGradientsAndBorder_data();
    void shouldPaintGradientsAndBorder();
    void shouldDrawCaptionOnlyWithHeader();
    void shouldUseBoldChineseCaptionFont();
    void shouldLeaveChildWidgetsVisible();
    void shouldRaiseHeaderMouseEvents_data();
    void shouldRaiseHeaderMouseEvents();
    void shouldFollowDragStartedOnHeader();
    void shouldIgnoreDragStartedOnBody();
    void shouldApplyPanelInstance_data();
    void shouldApplyPanelInstance();
};

void tst_XPContainer::shouldHaveDefaultValues()
{
    XPContainer panel;
    QCOMPARE(ColorsOf(panel), THEME0);
    QCOMPARE(panel.Caption(), QStringLiteral("XPContainer"));
    QCOMPARE(panel.Style(), 0);
    QCOMPARE(panel.Theme(), 0);
    // Persisted under their own names.
    QCOMPARE(panel.property("HeaderLightColor").toUInt(), 16244947u);
    QCOMPARE(panel.property("Caption").toString(), QStringLiteral("XPContainer"));
}

void tst_XPContainer::shouldApplyThemeColours_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<Colors>("colors");

    QTest::newRow("orange") << 0 << 6 << THEME6;
    QTest::newRow("back to blue") << 6 << 0 << THEME0;
    // Theme() must return 12 although no colours change. Starting from 6 instead of the default 0
    // shows that the colours are really kept and not reset to the blue ones.
    QTest::newRow("twelve keeps the colours") << 6 << 12 << THEME6;
    QTest::newRow("negative keeps the colours") << 6 << -1 << THEME6;
}

void tst_XPContainer::shouldApplyThemeColours()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(Colors, colors);

    XPContainer panel;
    panel.resize(120, 60);
    panel.setTheme(first);
    panel.setTheme(second);
    QCOMPARE(panel.Theme(), second);
    QCOMPARE(ColorsOf(panel), colors);
    // Redrawn with them: the header's top line and the border.
    const QImage image = Grabbed(panel);
    QCOMPARE(QColor(image.pixel(110, 1)), Rgb(colors[0]));
    QCOMPARE(QColor(image.pixel(0, 30)), Rgb(colors[4]));
}

void tst_XPContainer::shouldRestoreThemeColoursWhenAppliedAgain()
{
    XPContainer panel;
    panel.setTheme(6);
    panel.setBackLightColor(1);
    panel.setTheme(6);
    QCOMPARE(ColorsOf(panel), THEME6);
}

void tst_XPContainer::shouldPaintGradientsAndBorder_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("height");
    QTest::addColumn<Colors>("colors");
    QTest::addColumn<LineChecks>("lines");

    const quint32 light = Number(200, 150, 100), dark = Number(101, 51, 1);
    const quint32 flat = 16777152;
    const quint32 border = 14467501, text = 8072450;

    QTest::newRow("defaults") << 0 << 100 << THEME0
                              << LineChecks{{1, Rgb(16244947)},
                                            {23, Rgb(15582631)},
                                            {24, Rgb(16577775)},
                                            {98, Rgb(16443612)}};
    // Body gradient height 125 - 23 - 2 = 100: one step per line, dark on the last but one.
    QTest::newRow("body one step a line")
        << 0 << 125 << Colors{16244947, 15582631, light, dark, border, text}
        << LineChecks{
               {24, QColor(200, 150, 100)}, {74, QColor(150, 100, 50)}, {123, QColor(101, 51, 1)}};
    // Header steps of 0.5: 10.5 and 8.5 go to the even neighbour.
    QTest::newRow("header halves to even")
        << 0 << 60 << Colors{Number(11, 11, 11), 0, 16577775, 16443612, border, text}
        << LineChecks{{1, QColor(11, 11, 11)},
                      {2, QColor(10, 10, 10)},
                      {4, QColor(10, 10, 10)},
                      {6, QColor(8, 8, 8)},
                      {23, QColor(0, 0, 0)}};
    // Without a header the gradient runs over the whole height from the top edge.
    QTest::newRow("no header") << 1 << 100 << Colors{16244947, 15582631, light, dark, border, text}
                               << LineChecks{{1, QColor(199, 149, 99)},
                                             {10, QColor(190, 140, 90)},
                                             {23, QColor(177, 127, 77)},
                                             {98, QColor(102, 52, 2)}};
    QTest::newRow("flat body") << 0 << 100 << Colors{16244947, 15582631, flat, flat, border, text}
                               << LineChecks{{24, Rgb(flat)}, {60, Rgb(flat)}, {98, Rgb(flat)}};
    QTest::newRow("system border")
        << 0 << 100 << Colors{16244947, 15582631, 16577775, 16443612, 0x80000000u | 15, text}
        << LineChecks{{24, Rgb(16577775)}};
}

void tst_XPContainer::shouldPaintGradientsAndBorder()
{
    QFETCH(int, style);
    QFETCH(int, height);
    QFETCH(Colors, colors);
    QFETCH(LineChecks, lines);

    const int width = 160;
    XPContainer panel;
    panel.resize(width, height);
    panel.setStyle(style);
    panel.setHeaderLightColor(colors[0]);
    panel.setHeaderDarkColor(colors[1]);
    panel.setBackLightColor(colors[2]);
    panel.setBackDarkColor(colors[3]);
    panel.setBorderColor(colors[4]);
    panel.setTextColor(colors[5]);
    const QImage image = Grabbed(panel);

    for (const auto& [y, color] : lines) {
        // Right of the caption, so the line's colour holds at both ends of the row.
        QCOMPARE(QColor(image.pixel(width - 3, y)), color);
        QCOMPARE(QColor(image.pixel(width - 60, y)), color);
    }
    const QColor border = *XPContainer::translateColor(colors[4]);
    for (int x = 0; x < width; ++x) {
        QCOMPARE(QColor(image.pixel(x, 0)), border);
        QCOMPARE(QColor(image.pixel(x, height - 1)), border);
    }
    for (int y = 0; y < height; ++y) {
        QCOMPARE(QColor(image.pixel(0, y)), border);
        QCOMPARE(QColor(image.pixel(width - 1, y)), border);
    }
}

void tst_XPContainer::shouldDrawCaptionOnlyWithHeader()
{
    XPContainer panel;
    panel.resize(200, 80);
    panel.setCaption(QStringLiteral("串口设置"));
    panel.setTextColor(Number(255, 0, 0));

    const QImage withHeader = Grabbed(panel);
    bool captionRows = false, textColour = false;
    for (int y = 1; y <= XPContainer::HEADER_HEIGHT; ++y) {
        captionRows |= !RowIsUniform(withHeader, y, 1, 198);
        for (int x = 11; x < 80; ++x)
            textColour |= QColor(withHeader.pixel(x, y)) == Qt::red;
    }
    QVERIFY(captionRows);
    QVERIFY(textColour);

    panel.setStyle(1);
    const QImage without = Grabbed(panel);
    for (int y = 1; y <= XPContainer::HEADER_HEIGHT; ++y) {
        QVERIFY2(RowIsUniform(without, y, 1, 198), qPrintable(QStringLiteral("row %1").arg(y)));
        QVERIFY(QColor(without.pixel(100, y)) != Rgb(panel.HeaderLightColor()));
    }
    QCOMPARE(QColor(without.pixel(100, 1)).blue(), 252); // just below the body's first line
}

void tst_XPContainer::shouldUseBoldChineseCaptionFont()
{
    const QFont font = XPContainer::captionFont();
    QVERIFY(font.bold());
    // A font sized in pixels would report -1 here, so this also fixes the unit.
    QCOMPARE(font.pointSize(), 9);
    const QFontMetrics metrics(font);
    // The result depends on the fonts installed where the test runs, so a failure prints the
    // family Qt really chose.
    for (const char32_t c : {U'串', U'口', U'设', U'置', U'报', U'警'})
        QVERIFY2(metrics.inFontUcs4(c), qPrintable(QFontInfo(font).family()));
}

void tst_XPContainer::shouldLeaveChildWidgetsVisible()
{
    XPContainer panel;
    panel.resize(200, 100);
    for (const QPoint& at : {QPoint(20, 5), QPoint(40, 50)}) {
        auto* child = new QWidget(&panel);
        child->setGeometry(QRect(at, QSize(10, 10)));
        child->setAutoFillBackground(true);
        QPalette palette = child->palette();
        palette.setColor(QPalette::Window, Qt::magenta);
        child->setPalette(palette);
    }
    const QImage image = Grabbed(panel);
    QCOMPARE(QColor(image.pixel(25, 10)), QColor(Qt::magenta));
    QCOMPARE(QColor(image.pixel(45, 55)), QColor(Qt::magenta));
}

void tst_XPContainer::shouldRaiseHeaderMouseEvents_data()
{
    // Enum values travel as int and are cast back in the test. The arguments are button,
    // modifiers, x and y: left is 1, right 2, shift with ctrl 3, alt 4. Positions count from
    // inside the one pixel border, so (30, 10) arrives as 29 and 9.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<Raised>("raised");
    QTest::addColumn<QVariantList>("arguments");

    const int press = QEvent::MouseButtonPress, move = QEvent::MouseMove,
              release = QEvent::MouseButtonRelease;
    const int left = Qt::LeftButton, right = Qt::RightButton, none = Qt::NoButton;
    const int shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

    QTest::newRow("left press on header")
        << 0 << press << left << left << 0 << QPoint(30, 10) << Raised::Down
        << QVariantList{qint16(1), qint16(0), 29.0f, 9.0f};
    QTest::newRow("right press with shift and ctrl")
        << 0 << press << right << right << shiftCtrl << QPoint(5, 23) << Raised::Down
        << QVariantList{qint16(2), qint16(3), 4.0f, 22.0f};
    QTest::newRow("alt move over header")
        << 0 << move << none << none << int(Qt::AltModifier) << QPoint(50, 12) << Raised::Move
        << QVariantList{qint16(0), qint16(4), 49.0f, 11.0f};
    QTest::newRow("press on body")
        << 0 << press << left << left << 0 << QPoint(30, 24) << Raised::None << QVariantList{};
    QTest::newRow("press on top border")
        << 0 << press << left << left << 0 << QPoint(30, 0) << Raised::None << QVariantList{};
    QTest::newRow("move over body")
        << 0 << move << none << none << 0 << QPoint(30, 60) << Raised::None << QVariantList{};
    QTest::newRow("release on body")
        << 0 << release << left << none << 0 << QPoint(30, 60) << Raised::None << QVariantList{};
    QTest::newRow("press where no header is shown")
        << 1 << press << left << left << 0 << QPoint(30, 10) << Raised::None << QVariantList{};
    QTest::newRow("move where no header is shown")
        << 1 << move << none << none << 0 << QPoint(30, 10) << Raised::None << QVariantList{};
}

void tst_XPContainer::shouldRaiseHeaderMouseEvents()
{
    QFETCH(int, style);
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(int, modifiers);
    QFETCH(QPoint, position);
    QFETCH(Raised, raised);
    QFETCH(QVariantList, arguments);

    XPContainer panel;
    panel.resize(200, 100);
    panel.setStyle(style);
    QSignalSpy down(&panel, &XPContainer::MouseDown);
    QSignalSpy moved(&panel, &XPContainer::MouseMove);
    QSignalSpy up(&panel, &XPContainer::MouseUp);
    QVERIFY(down.isValid() && moved.isValid() && up.isValid());

    Send(panel, QEvent::Type(type), position, Qt::MouseButton(button), Qt::MouseButtons(buttons),
         Qt::KeyboardModifiers(modifiers));

    QCOMPARE(down.count(), raised == Raised::Down ? 1 : 0);
    QCOMPARE(moved.count(), raised == Raised::Move ? 1 : 0);
    QCOMPARE(up.count(), raised == Raised::Up ? 1 : 0);
    QSignalSpy* spy = raised == Raised::Down ? &down : raised == Raised::Move ? &moved : nullptr;
    if (spy)
        QCOMPARE(spy->first(), arguments);
}

void tst_XPContainer::shouldFollowDragStartedOnHeader()
{
    XPContainer panel;
    panel.resize(200, 100);
    QSignalSpy moved(&panel, &XPContainer::MouseMove);
    QSignalSpy up(&panel, &XPContainer::MouseUp);

    Send(panel, QEvent::MouseButtonPress, {30, 10}, Qt::LeftButton, Qt::LeftButton);
    Send(panel, QEvent::MouseMove, {40, 60}, Qt::NoButton, Qt::LeftButton);
    Send(panel, QEvent::MouseButtonRelease, {40, 60}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first(), (QVariantList{qint16(1), qint16(0), 39.0f, 59.0f}));
    QCOMPARE(up.count(), 1);
    QCOMPARE(up.first(), (QVariantList{qint16(1), qint16(0), 39.0f, 59.0f}));

    // The drag is over: a move on the body is the body's again.
    Send(panel, QEvent::MouseMove, {40, 60}, Qt::NoButton, Qt::NoButton);
    QCOMPARE(moved.count(), 1);
}

void tst_XPContainer::shouldIgnoreDragStartedOnBody()
{
    XPContainer panel;
    panel.resize(200, 100);
    QSignalSpy down(&panel, &XPContainer::MouseDown);
    QSignalSpy moved(&panel, &XPContainer::MouseMove);
    QSignalSpy up(&panel, &XPContainer::MouseUp);

    Send(panel, QEvent::MouseButtonPress, {30, 60}, Qt::LeftButton, Qt::LeftButton);
    Send(panel, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    Send(panel, QEvent::MouseButtonRelease, {30, 10}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(down.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(up.count(), 0);
}

void tst_XPContainer::shouldApplyPanelInstance_data()
{
    QTest::addColumn<PanelInstance>("instance");
    QTest::addColumn<int>("previousTheme");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("style");
    QTest::addColumn<Colors>("colors");

    const quint32 orange = 12640511, cyan = 16777152;
    // Both back colours are the same orange, so the body is flat while the other four colours come
    // with theme 2. A theme sets all six, so the instance's own colours have to be applied after
    // it.
    QTest::newRow("server unit choice keeps its own back colours")
        << PanelInstance::ServerSG2 << 0 << QStringLiteral("Fram_SG2")
        << QStringLiteral("报警器编号选择") << 2 << 0
        << Colors{14214600, 11651986, orange, orange, 11191944, 2177792};
    // Only the two back colours differ from THEME0.
    QTest::newRow("terminal serial panel is flat cyan")
        << PanelInstance::TerminalSerial << 0 << QStringLiteral("XPContainer5")
        << QStringLiteral("串口设置") << 0 << 0
        << Colors{16244947, 15582631, cyan, cyan, 14467501, 8072450};
    // The empty caption must replace the constructor's "XPContainer", even though style 1 never
    // shows it.
    QTest::newRow("server unit frame has no header")
        << PanelInstance::ServerSG1 << 0 << QStringLiteral("Fram_SG1") << QString() << 0 << 1
        << THEME0;
    QTest::newRow("terminal serial test is orange")
        << PanelInstance::TerminalSerialTest << 0 << QStringLiteral("Frm_Com_Test")
        << QStringLiteral("串口测试") << 6 << 0 << THEME6;
    QTest::newRow("server connections are sky blue")
        << PanelInstance::ServerConnections << 0 << QStringLiteral("Frm_Work_1")
        << QStringLiteral("设备连接情况") << 4 << 0
        << Colors{15852488, 14993810, 16446955, 16116437, 14861448, 5585152};
    // The panel starts orange. An instance that relied on constructor defaults and skipped setting
    // theme 0 would leave it so.
    QTest::newRow("defaults replace an earlier theme")
        << PanelInstance::ServerLog << 6 << QStringLiteral("XPContainer3")
        << QStringLiteral("操作提示") << 0 << 0 << THEME0;
}

void tst_XPContainer::shouldApplyPanelInstance()
{
    QFETCH(PanelInstance, instance);
    QFETCH(int, previousTheme);
    QFETCH(QString, objectName);
    QFETCH(QString, caption);
    QFETCH(int, theme);
    QFETCH(int, style);
    QFETCH(Colors, colors);

    XPContainer panel;
    panel.setTheme(previousTheme);
    ApplyPanelInstance(&panel, instance);
    QCOMPARE(panel.objectName(), objectName);
    QCOMPARE(panel.Caption(), caption);
    QCOMPARE(panel.Theme(), theme);
    QCOMPARE(panel.Style(), style);
    QCOMPARE(ColorsOf(panel), colors);
}

// Creates the QApplication that widgets need. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_XPContainer)
#include "tst_xpcontainer.moc"
