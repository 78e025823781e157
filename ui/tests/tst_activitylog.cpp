#include "activitylog.h"
#include "songfont.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

namespace {
QString Lines(int from, int to)
{
    QString text;
    for (int i = from; i <= to; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    return text;
}

// A pane of the given limit and size, placed at (10, 10) in a window with room around it.
struct PlacedLog
{
    PlacedLog(int limit, const QSize& size) : log(&window, limit)
    {
        window.resize(size + QSize(20, 20));
        log.place(QRect(QPoint(10, 10), size));
    }
    // Shows the window; true once it is exposed.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Declared before log, which takes its address as parent: members are built in this order and
    // destroyed in reverse, so the window outlives the log.
    QWidget window;
    ActivityLog log;
};
} // namespace

class tst_ActivityLog : public QObject
{
    Q_OBJECT
private slots:
    void shouldStartEmptyAndReadOnly();
    void emptiesWhenLimitExceeded_data();
    void emptiesWhenLimitExceeded();
    void limitLinesAllShowAtOnce_data();
    void limitLinesAllShowAtOnce();
    void limitLinesAreReadableInEachFace_data();
    void limitLinesAreReadableInEachFace();
    void paneWritesMainlandForms();
    void wrappedLineCountsEachDisplayLine();
    void emptyTextAddsEmptyLine();
    void wrappedLineCountsAsThePaneShowsIt_data();
    void wrappedLineCountsAsThePaneShowsIt();
    void countFollowsTextChangedBehindItsBack();
    void linesOfABurstShowAsLinesOneByOne_data();
    void linesOfABurstShowAsLinesOneByOne();
    void dueLineGoesInAfterTheWaitingSocketEvents();
    void linesWaitWhileTheWindowCannotBeSeen_data();
    void linesWaitWhileTheWindowCannotBeSeen();
    void fastLinesGoInLessOftenAndAllOfThem();
};

void tst_ActivityLog::shouldStartEmptyAndReadOnly()
{
    QWidget window;
    ActivityLog log(&window, ActivityLog::TERMINAL_LIMIT);
    QCOMPARE(log.pane()->objectName(), QStringLiteral("Txt_System_Info"));
    QVERIFY(log.pane()->isReadOnly());
    QCOMPARE(log.text(), QString());
    QCOMPARE(log.lineCount(), 1);
    log.AppendLogLine(QStringLiteral("first"));
    QCOMPARE(log.text(), QStringLiteral("first\r\n"));
}

// The panes' limits and sizes; two further tests call this function to run on the same rows.
void tst_ActivityLog::emptiesWhenLimitExceeded_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QSize>("size");
    QTest::newRow("terminal") << int(ActivityLog::TERMINAL_LIMIT) << QSize(353, 260);
    QTest::newRow("server") << int(ActivityLog::SERVER_LIMIT) << QSize(369, 164);
}

void tst_ActivityLog::emptiesWhenLimitExceeded()
{
    QFETCH(int, limit);
    QFETCH(QSize, size);
    QWidget window;
    ActivityLog log(&window, limit);
    log.place(QRect(QPoint(0, 0), size));
    for (int i = 1; i <= limit; ++i)
        log.AppendLogLine(QStringLiteral("line %1").arg(i));
    QCOMPARE(log.text(), Lines(1, limit));
    QCOMPARE(log.lineCount(), limit + 1);
    // The line that trips the limit is kept as the first line of the emptied pane.
    log.AppendLogLine(QStringLiteral("line %1").arg(limit + 1));
    QCOMPARE(log.text(), Lines(limit + 1, limit + 1));
}

void tst_ActivityLog::limitLinesAllShowAtOnce_data()
{
    emptiesWhenLimitExceeded_data();
}

void tst_ActivityLog::limitLinesAllShowAtOnce()
{
    QFETCH(int, limit);
    QFETCH(QSize, size);
    PlacedLog placed(limit, size);
    ActivityLog& log = placed.log;
    QVERIFY(placed.show());
    for (int i = 1; i <= limit; ++i)
        log.AppendLogLine(QStringLiteral("◆报警器%1串口号【COM%1】打开成功！").arg(i));
    QCOMPARE(log.lineCount(), limit + 1);
    // The newest line stands wholly inside the pane, scrolled to where they do not all fit.
    QTextCursor last(log.pane()->document()->lastBlock().previous());
    // cursorRect is in viewport coordinates. The last block is the empty one after the final CR
    // LF, so the line measured is the one before it.
    const QRect lastLine = log.pane()->cursorRect(last);
    // QRect::bottom() is the last pixel row inside the rectangle, so it must be strictly less than
    // the height: a viewport 260 high has rows 0 to 259.
    QVERIFY2(lastLine.bottom() < log.pane()->viewport()->height(),
             qPrintable(QStringLiteral("line %1 ends at %2 of %3")
                            .arg(limit)
                            .arg(lastLine.bottom())
                            .arg(log.pane()->viewport()->height())));
}

void tst_ActivityLog::limitLinesAreReadableInEachFace_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QSize>("size");
    // One face of each Debian Chinese font package, in both programs' panes.
    const QList<std::pair<const char*, QString>> faces = {
        {"fonts-noto-cjk sans", QStringLiteral("Noto Sans CJK SC")},
        {"fonts-noto-cjk serif", QStringLiteral("Noto Serif CJK SC")},
        {"fonts-wqy-zenhei", QStringLiteral("WenQuanYi Zen Hei")},
        {"fonts-wqy-microhei", QStringLiteral("WenQuanYi Micro Hei")},
        {"fonts-arphic-uming", QStringLiteral("AR PL UMing CN")}};
    for (const auto& [package, family] : faces) {
        QTest::addRow("%s, terminal", package)
            << family << int(ActivityLog::TERMINAL_LIMIT) << QSize(353, 260);
        QTest::addRow("%s, server", package)
            << family << int(ActivityLog::SERVER_LIMIT) << QSize(369, 164);
    }
}

void tst_ActivityLog::limitLinesAreReadableInEachFace()
{
    QFETCH(QString, family);
    QFETCH(int, limit);
    QFETCH(QSize, size);
    if (!QFontDatabase::families().contains(family))
        QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
    const QString chosen = SongFamily();
    SetSongFamily(family);
    PlacedLog placed(limit, size);
    ActivityLog& log = placed.log;
    SetSongFamily(chosen);
    QCOMPARE(QFontInfo(log.pane()->font()).family(), family);
    QVERIFY(placed.show());
    // The glyphs as the pane draws them stand at least 11 pixels tall, in every face.
    QPlainTextEdit* pane = log.pane();
    log.AppendLogLine(QStringLiteral("◆系统开始启动报警器"));
    QCoreApplication::processEvents();
    const QImage shown =
        pane->viewport()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width() / 2; ++x)
            if (qGray(shown.pixel(x, y)) < 160) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    QVERIFY2(top >= 0 && bottom - top + 1 >= 11,
             qPrintable(QStringLiteral("glyphs %1 px tall at %2 px")
                            .arg(bottom - top + 1)
                            .arg(pane->font().pixelSize())));
    // Lines as the programs write them: marks, full-width brackets, digits and dates.
    log.AppendLogLine(QStringLiteral("◆2026-12-25 09:41:07==系统开始启动"));
    for (int i = 3; i <= limit; ++i)
        log.AppendLogLine(i % 2 ? QStringLiteral("→收到【FA01%1110001A0001000FD8】报警器指令信息")
                                      .arg(i % 8 + 1, 2, 10, QLatin1Char('0'))
                                : QStringLiteral("◆串口COM%1打开成功！").arg(i));
    // Every line the limit keeps: the pane empties only at the next one, and scrolls so that
    // the newest shows whole.
    QVERIFY(log.lineCount() >= limit + 1);
    QCoreApplication::processEvents();
    QTextCursor last(pane->document()->lastBlock().previous());
    const QRect lastLine = pane->cursorRect(last);
    QVERIFY2(lastLine.top() >= 0 && lastLine.bottom() < pane->viewport()->height(),
             qPrintable(QStringLiteral("the newest line stands at %1 to %2 of %3")
                            .arg(lastLine.top())
                            .arg(lastLine.bottom())
                            .arg(pane->viewport()->height())));
}

void tst_ActivityLog::paneWritesMainlandForms()
{
    // A mainland face puts the full-width comma low at the left of its cell; Hong Kong and
    // Taiwan faces centre it.
    QWidget window;
    ActivityLog log(&window, ActivityLog::TERMINAL_LIMIT);
    log.place(QRect(0, 0, 353, 260));
    if (SongFamily().isEmpty())
        QSKIP("no Chinese face installed");
    QFont font = log.pane()->font();
    font.setPixelSize(64);
    const QFontMetrics metrics(font);
    const QString comma = QStringLiteral("，");
    QImage cell(metrics.horizontalAdvance(comma), metrics.height(), QImage::Format_Grayscale8);
    cell.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&cell);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), comma);
    }
    // inkX sums the columns of the dark pixels, so inkX / ink is their mean column. In a cell 63
    // wide it must lie left of 21, while a centred comma would come to about 31.
    qreal inkX = 0;
    int ink = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (qGray(cell.pixel(x, y)) < 128) {
                inkX += x;
                ++ink;
            }
    QVERIFY(ink > 0);
    QVERIFY2(inkX / ink < cell.width() / 3.0,
             qPrintable(QStringLiteral("%1: comma's ink centred at %2 of %3")
                            .arg(QFontInfo(font).family())
                            .arg(inkX / ink)
                            .arg(cell.width())));
}

void tst_ActivityLog::wrappedLineCountsEachDisplayLine()
{
    QWidget window;
    ActivityLog log(&window, ActivityLog::TERMINAL_LIMIT);
    log.place(QRect(0, 0, 353, 260));
    // Widen a line until it takes exactly three display lines.
    QString wide;
    log.AppendLogLine(wide);
    // The pane is cleared before each try, so the count is that of the one line. It starts at 2
    // for the empty text; three characters at a time are far less than a display line, so 4 can't
    // be stepped over.
    while (log.lineCount() < 4) {
        wide += QStringLiteral("报警器");
        log.pane()->clear();
        log.AppendLogLine(wide);
    }
    QCOMPARE(log.lineCount(), 4); // three for the line, one after its CR LF
    log.pane()->clear();

    // 1 wide line (3) + 16 short ones = 19 display lines + the empty last: count 20, no clear.
    log.AppendLogLine(wide);
    for (int i = 1; i <= 16; ++i)
        log.AppendLogLine(QStringLiteral("short %1").arg(i));
    QCOMPARE(log.lineCount(), 20);
    // This line fills the pane: 3 + 17 = 20 display lines, and 21 with the empty last one. That is
    // limit + 1, so the next line empties it.
    log.AppendLogLine(QStringLiteral("short 17"));
    QCOMPARE(log.lineCount(), 21);
    // Two lines fewer than with short lines alone trip the limit.
    log.AppendLogLine(QStringLiteral("trips"));
    QCOMPARE(log.text(), QStringLiteral("trips\r\n"));
}

void tst_ActivityLog::emptyTextAddsEmptyLine()
{
    QWidget window;
    ActivityLog log(&window, ActivityLog::SERVER_LIMIT);
    log.AppendLogLine(QString());
    QCOMPARE(log.text(), QStringLiteral("\r\n"));
    QCOMPARE(log.lineCount(), 2);
    log.AppendLogLine(QStringLiteral("a"));
    QCOMPARE(log.text(), QStringLiteral("\r\na\r\n"));
}

void tst_ActivityLog::wrappedLineCountsAsThePaneShowsIt_data()
{
    emptiesWhenLimitExceeded_data();
}

void tst_ActivityLog::wrappedLineCountsAsThePaneShowsIt()
{
    QFETCH(int, limit);
    QFETCH(QSize, size);
    PlacedLog placed(limit, size);
    ActivityLog& log = placed.log;
    QVERIFY(placed.show());
    const QString wide = QStringLiteral("◆报警器串口号【COM1】打开成功！").repeated(8);
    log.AppendLogLine(QStringLiteral("short"));
    log.AppendLogLine(wide);
    log.AppendLogLine(QStringLiteral("short"));
    // The pane's own layout of what it shows, block by block.
    const auto shownLines = [&] {
        int lines = 0;
        // A block that has not been laid out yet reports 0 lines, and an empty one still takes a
        // line, so each counts as at least one.
        for (QTextBlock block = log.pane()->document()->begin(); block.isValid();
             block = block.next())
            lines += qMax(1, block.layout()->lineCount());
        return lines;
    };
    // The second block is the wide line. Its layout is made by the pane, so the test waits until
    // it has wrapped before it is measured.
    QTRY_VERIFY(log.pane()->document()->begin().next().layout()->lineCount() > 1);
    const int wideLines = log.pane()->document()->begin().next().layout()->lineCount();
    QVERIFY(wideLines >= 3);
    QCOMPARE(log.lineCount(), shownLines());
    QCOMPARE(log.lineCount(), wideLines + 3);
    // Short lines up to the limit: the wide line's display lines bring the clear earlier.
    for (int i = log.lineCount(); i <= limit; ++i)
        log.AppendLogLine(QStringLiteral("fill %1").arg(i));
    // If the wide line takes 5 display lines, the count is 8 before the loop; with a limit of 20
    // it adds 13 lines, from 8 to 20, and ends at 21.
    QCOMPARE(log.lineCount(), limit + 1);
    QVERIFY(log.text().startsWith(QStringLiteral("short\r\n") + wide));
    log.AppendLogLine(QStringLiteral("trips"));
    QCOMPARE(log.text(), QStringLiteral("trips\r\n"));
}

void tst_ActivityLog::countFollowsTextChangedBehindItsBack()
{
    QWidget window;
    window.resize(369 * 3, 200);
    ActivityLog log(&window, ActivityLog::SERVER_LIMIT);
    log.place(QRect(0, 0, 369, 164));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 1; i <= 5; ++i)
        log.AppendLogLine(QStringLiteral("line %1").arg(i));
    QCOMPARE(log.lineCount(), 6);
    log.pane()->setPlainText(Lines(1, 12).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(log.lineCount(), 13);
    log.AppendLogLine(QStringLiteral("line 13"));
    QCOMPARE(log.text(), Lines(13, 13));
    // A wider pane wraps less: the count follows the new width.
    const QString wide = QStringLiteral("报警器").repeated(20);
    log.AppendLogLine(wide);
    const int narrow = log.lineCount();
    log.place(QRect(0, 0, 369 * 3, 164));
    QVERIFY(log.lineCount() < narrow);
}

void tst_ActivityLog::linesOfABurstShowAsLinesOneByOne_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("before"); // lines put in one by one before the burst
    QTest::addColumn<QStringList>("burst");
    const QString wide = QStringLiteral("◆报警器串口号【COM1】打开成功！").repeated(4);
    QStringList many;
    for (int i = 1; i <= 50; ++i)
        many << QStringLiteral("→收到【FA01010110001A000101CE18】报警器指令信息 %1").arg(i);
    const QSize terminal(353, 260);
    const QSize server(369, 164);
    const int t = ActivityLog::TERMINAL_LIMIT;
    const int s = ActivityLog::SERVER_LIMIT;
    QTest::newRow("a few lines into an empty pane") << t << terminal << 0 << many.mid(0, 5);
    // The rows differ in where the burst meets the limit. With a limit of 20 and 10 lines before,
    // 10 more just fill the pane if none wraps, and the 11th empties it.
    QTest::newRow("up to the limit, no emptying") << t << terminal << 10 << many.mid(0, 10);
    QTest::newRow("the line over the limit empties the pane")
        << t << terminal << 10 << many.mid(0, 11);
    QTest::newRow("emptied twice in one burst, server") << s << server << 3 << many;
    QTest::newRow("the first line of the burst empties it") << s << server << 12 << many.mid(0, 2);
    QStringList flood;
    for (int i = 1; i <= ActivityLog::PENDING_CAP + 7; ++i)
        flood << QStringLiteral("←报警器1串口COM1转发数据【0110001A000101CE18】 %1").arg(i);
    QTest::newRow("more lines than may wait") << t << terminal << 4 << flood;
    QTest::newRow("wide lines take more display lines")
        << t << terminal << 2
        << QStringList{wide, QStringLiteral("a"), wide, wide, wide, wide, wide};
    // The break in x\ny makes two display lines. The first four texts take 1 + 2 + 1 + 1 = 5,
    // which with the 5 before make 10; if none of the rest wraps, two more fill a pane of 12 and
    // the third empties it.
    QTest::newRow("empty lines and a line with a break")
        << s << server << 5
        << QStringList{QString(), QStringLiteral("x\ny"), QString(), QStringLiteral("z")} +
               many.mid(0, 9);
}

void tst_ActivityLog::linesOfABurstShowAsLinesOneByOne()
{
    QFETCH(int, limit);
    QFETCH(QSize, size);
    QFETCH(int, before);
    QFETCH(QStringList, burst);
    QWidget oneByOneWindow;
    QWidget burstWindow;
    ActivityLog oneByOne(&oneByOneWindow, limit);
    ActivityLog inBurst(&burstWindow, limit);
    for (QWidget* window : {&oneByOneWindow, &burstWindow})
        window->resize(size);
    for (ActivityLog* log : {&oneByOne, &inBurst}) {
        log->place(QRect(QPoint(0, 0), size));
        log->pane()->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(log->pane()->window()));
        for (int i = 1; i <= before; ++i)
            log->AppendLogLine(QStringLiteral("before %1").arg(i));
        QCOMPARE(log->lineCount(), before + 1);
    }
    for (const QString& line : burst) {
        oneByOne.AppendLogLine(line);
        QVERIFY(oneByOne.lineCount() > 0); // read after each line: each goes in alone
    }
    for (const QString& line : burst)
        inBurst.AppendLogLine(line);
    // Nobody reads the log: the pane takes the lines by itself a moment later.
    const auto* pane = burstWindow.findChild<QPlainTextEdit*>(QStringLiteral("Txt_System_Info"));
    QVERIFY(pane);
    QTRY_COMPARE_WITH_TIMEOUT(pane->toPlainText(), oneByOne.pane()->toPlainText(), 2000);
    QCOMPARE(inBurst.text(), oneByOne.text());
    QCOMPARE(inBurst.lineCount(), oneByOne.lineCount());
    // At most the limit, and the line that came last with all its display lines.
    QWidget probeWindow;
    probeWindow.resize(size);
    ActivityLog probe(&probeWindow, limit);
    probe.place(QRect(QPoint(0, 0), size));
    QString longest;
    for (const QString& line : burst)
        if (line.size() > longest.size())
            longest = line;
    probe.AppendLogLine(longest);
    QVERIFY(inBurst.lineCount() <= limit + probe.lineCount() - 1);
    // And on from there alike.
    oneByOne.AppendLogLine(QStringLiteral("next"));
    inBurst.AppendLogLine(QStringLiteral("next"));
    QCOMPARE(inBurst.text(), oneByOne.text());
}

namespace {
// A shown window with a terminal pane, and the pane as it stands, lines not yet put in left out.
struct ShownLog
{
    ShownLog() : log(&window, ActivityLog::TERMINAL_LIMIT)
    {
        window.resize(353, 260);
        log.place(QRect(0, 0, 353, 260));
        window.show();
        // Found by name and not asked of log, so that reading it later does not touch the lines
        // waiting.
        pane = window.findChild<QPlainTextEdit*>(QStringLiteral("Txt_System_Info"));
    }
    QString shown() const { return pane->toPlainText(); }

    QWidget window;
    ActivityLog log;
    QPlainTextEdit* pane = nullptr;
};
} // namespace

void tst_ActivityLog::dueLineGoesInAfterTheWaitingSocketEvents()
{
    ShownLog s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    // A descriptor with bytes waiting, as the next frame on the server's socket would be.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    // Written before the notifier exists, so the descriptor is readable as soon as the event loop
    // next runs, and the log line has to compete with it.
    QCOMPARE(::write(fds[1], "x", 1), 1);
    QStringList order;
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
        char c;
        QCOMPARE(::read(fds[0], &c, 1), 1);
        order << (s.shown().contains(QStringLiteral("lone")) ? "line first" : "socket first");
    });
    s.log.AppendLogLine(QStringLiteral("lone"));
    // Due at once, yet not inside the handler that brought it.
    QCOMPARE(s.shown(), QString());
    // QTRY runs the event loop until the text appears. The entry in order was made inside the
    // notifier's handler, so it tells whether the line was in the pane at that moment.
    QTRY_COMPARE(s.shown(), QStringLiteral("lone\n"));
    QTRY_COMPARE(order, QStringList{QStringLiteral("socket first")});
    ::close(fds[0]);
    ::close(fds[1]);
}

void tst_ActivityLog::linesWaitWhileTheWindowCannotBeSeen_data()
{
    QTest::addColumn<bool>("minimised"); // else hidden
    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

void tst_ActivityLog::linesWaitWhileTheWindowCannotBeSeen()
{
    QFETCH(bool, minimised);
    ShownLog s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    s.log.AppendLogLine(QStringLiteral("seen"));
    QTRY_COMPARE(s.shown(), QStringLiteral("seen\n"));
    if (minimised)
        s.window.showMinimized();
    else
        s.window.hide();
    QTRY_VERIFY(minimised ? s.window.isMinimized() : !s.window.isVisible());
    for (int i = 1; i <= 5; ++i)
        s.log.AppendLogLine(QStringLiteral("line %1").arg(i));
    QTest::qWait(ActivityLog::FAST_INTERVAL * 2);
    QCOMPARE(s.shown(), QStringLiteral("seen\n"));
    // Shown again, the pane takes every line, in order, by itself.
    s.window.showNormal();
    QTRY_COMPARE(s.shown(), QStringLiteral("seen\n") + Lines(1, 5).remove(QLatin1Char('\r')));
}

void tst_ActivityLog::fastLinesGoInLessOftenAndAllOfThem()
{
    ShownLog s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    int changes = 0;
    connect(s.pane->document(), &QTextDocument::contentsChanged, this, [&changes] { ++changes; });
    // 400 lines a second for a second, far more than anyone reads even on a slow machine.
    constexpr int COUNT = 400;
    int sent = 0;
    QTimer source;
    source.setInterval(5);
    connect(&source, &QTimer::timeout, this, [&] {
        for (int k = 0; k < 2 && sent < COUNT; ++k)
            s.log.AppendLogLine(QStringLiteral("line %1").arg(++sent));
    });
    QElapsedTimer took;
    took.start();
    source.start();
    QTRY_COMPARE_WITH_TIMEOUT(sent, COUNT, 20000);
    source.stop();
    // Every FAST_INTERVAL (an insertion and the pane's emptying each), apart from the first.
    const qint64 most = took.elapsed() / ActivityLog::FAST_INTERVAL * 2 + 6;
    // The division cuts to whole intervals, and the 6 leaves some room on top. If the interval
    // were 100 ms, 1000 ms would allow 1000 / 100 * 2 + 6 = 26 changes for 400 lines.
    QVERIFY2(changes <= most, qPrintable(QStringLiteral("%1 > %2").arg(changes).arg(most)));
    // Nothing lost: the pane ends as it would have taken the lines one by one.
    QWidget window;
    ActivityLog oneByOne(&window, ActivityLog::TERMINAL_LIMIT);
    oneByOne.place(QRect(0, 0, 353, 260));
    for (int i = 1; i <= COUNT; ++i) {
        oneByOne.AppendLogLine(QStringLiteral("line %1").arg(i));
        QVERIFY(oneByOne.lineCount() > 0);
    }
    QTRY_COMPARE(s.shown(), oneByOne.pane()->toPlainText());
}

QTEST_MAIN(tst_ActivityLog)
#include "tst_activitylog.moc"
