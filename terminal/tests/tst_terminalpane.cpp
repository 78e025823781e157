#include "activitylog.h"
#include "fakeserialport.h"
#include "linksequence.h"
#include "serialtestpanel.h"
#include "serverlinkview.h"
#include "terminal/serialportmanager.h"
#include "terminal/terminalengine.h"
#include "terminalbench.h"
#include "virtualdisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>

namespace {
const QByteArray ANSWER = QByteArray::fromHex("0110001A0001200E");
const QStringList PAYLOADS{
    QStringLiteral("0110001A000101CE18"), QStringLiteral("0110001A0001040E1B"),
    QStringLiteral("0110001A0001034FD9"), QStringLiteral("0110001A0001000FD8")};

// Answers every command written to its port at once, as a unit on the line would.
class AnsweringUnit : public QObject
{
public:
    explicit AnsweringUnit(FakeSerialPort* port) : m_port(port)
    {
        connect(&m_look, &QTimer::timeout, this, [this] {
            for (; m_answered < m_port->writes().size(); ++m_answered)
                m_port->receive(ANSWER);
        });
        m_look.start(1);
    }

private:
    FakeSerialPort* m_port;
    QTimer m_look;
    qsizetype m_answered = 0;
};

// The lines as they enter the pane: every insertion into its document, cut into lines.
class PaneInsertions : public QObject
{
public:
    explicit PaneInsertions(QPlainTextEdit* pane) : m_document(pane->document())
    {
        connect(m_document, &QTextDocument::contentsChange, this,
                [this](int position, int removed, int added) {
                    if (removed > 0 && position == 0)
                        ++emptyings;
                    // The document's last paragraph end is no text: an emptying adds only it.
                    const int end = qMin(position + added, m_document->characterCount() - 1);
                    if (end <= position)
                        return;
                    QTextCursor cursor(m_document);
                    cursor.setPosition(position);
                    cursor.setPosition(end, QTextCursor::KeepAnchor);
                    QString text = cursor.selectedText();
                    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
                    if (text.endsWith(QLatin1Char('\n')))
                        text.chop(1);
                    lines += text.split(QLatin1Char('\n'));
                    ++insertions;
                });
    }
    QStringList lines;
    int insertions = 0;
    int emptyings = 0;

private:
    QTextDocument* m_document;
};

// A shown terminal window whose link is on to a listener on the loopback address, with units
// 1 and 2 on fake ports that answer.
struct ShownTerminal
{
    ShownTerminal() : b(ini()), link(b.w().link())
    {
        server.listen(QHostAddress::LocalHost);
        if (!b.load())
            return;
        link.Server_Port()->setText(QString::number(server.serverPort()));
        b.w().show();
        if (!QTest::qWaitForWindowExposed(&b.w()))
            return;
        link.Cmd_NIC_Connect()->click();
        peer = RunLinkToAnnouncement(link.engine(), server);
        if (!peer)
            return;
        peer->readAll();
        b.w().engine().rows().Tmr_Com_Round_Timer();
        unit1 = std::make_unique<AnsweringUnit>(b.ports.port(0));
        unit2 = std::make_unique<AnsweringUnit>(b.ports.port(1));
        pane = b.w().findChild<QPlainTextEdit*>(QStringLiteral("Txt_System_Info"));
        ready = pane != nullptr;
    }

    static SaveIni ini()
    {
        SaveIni ini;
        ini.enabled.fill(QStringLiteral("0"));
        ini.enabled[0] = QStringLiteral("1");
        ini.enabled[1] = QStringLiteral("1");
        return ini;
    }

    // Commands from command `from` on, to units 1 and 2 in turn, `perTurn` of them in one write.
    void send(int from, int count, int perTurn)
    {
        QByteArray bytes;
        for (int k = from; k < from + count; ++k) {
            const QString unit = QString::number(1 + k % 2);
            bytes += QByteArray::fromHex(
                (QStringLiteral("FA010") + unit + PAYLOADS.at(k % PAYLOADS.size())).toLatin1());
            if ((k - from + 1) % perTurn == 0 || k == from + count - 1) {
                peer->write(bytes);
                peer->flush();
                bytes.clear();
            }
        }
    }
    // Every command forwarded and answered, and its report read by the server.
    bool allSettled(int commands)
    {
        return QTest::qWaitFor([&] {
            reportBytes += peer->readAll().size();
            return b.ports.port(0)->writes().size() + b.ports.port(1)->writes().size() ==
                       commands &&
                   reportBytes >= commands * REPORT_BYTES;
        });
    }
    // The pane emptied, its lines so far taken in: what comes next starts on an empty pane.
    void emptyPane()
    {
        b.w().log().text();
        pane->clear();
    }

    static constexpr int REPORT_BYTES = 10; // FA 01 05 SH SL FA 01 03 UU OO per command

    TerminalBench b;
    ServerLinkView& link;
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    std::unique_ptr<AnsweringUnit> unit1;
    std::unique_ptr<AnsweringUnit> unit2;
    QPlainTextEdit* pane = nullptr;
    qsizetype reportBytes = 0;
    bool ready = false;
};

// What a pane shows once it has taken the lines one by one.
QString OneByOne(const QStringList& lines)
{
    QWidget window;
    ActivityLog log(&window, ActivityLog::TERMINAL_LIMIT);
    window.resize(353, 260);
    log.place(QRect(QPoint(0, 0), QSize(353, 260)));
    // Shown: the width its lines wrap at is the window's pane's.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return QStringLiteral("(not shown)");
    for (const QString& line : lines) {
        log.AppendLogLine(line);
        log.lineCount(); // read after each line: each goes in alone
    }
    return log.pane()->toPlainText();
}

// The pane shows the last line the window was given, without anyone reading the log.
bool ShowsLast(QPlainTextEdit* pane, const QSignalSpy& given)
{
    return !given.isEmpty() &&
           pane->toPlainText().endsWith(given.last().at(0).toString() + QLatin1Char('\n'));
}

QStringList Lines(const QSignalSpy& spy)
{
    QStringList lines;
    for (const QList<QVariant>& arguments : spy)
        lines << arguments.at(0).toString();
    return lines;
}

// Each line of `shown` once, in the order of `given`.
bool InOrderOnce(const QStringList& shown, const QStringList& given)
{
    qsizetype at = 0;
    for (const QString& line : shown) {
        while (at < given.size() && given.at(at) != line)
            ++at;
        if (at == given.size())
            return false;
        ++at;
    }
    return true;
}
} // namespace

// The terminal window's log pane on a real X display (Xvfb), fed by forwarded commands.
class tst_TerminalPane : public QObject
{
    Q_OBJECT
private slots:
    void commandsReachThePaneAllInOrderOnce_data();
    void commandsReachThePaneAllInOrderOnce();
    void unseenPaneCatchesUpWhenShown_data();
    void unseenPaneCatchesUpWhenShown();
};

void tst_TerminalPane::commandsReachThePaneAllInOrderOnce_data()
{
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("perTurn");  // commands in one write of the server
    QTest::addColumn<int>("gap");      // milliseconds between the writes
    QTest::addColumn<bool>("empties"); // the pane's limit is reached on the way
    QTest::newRow("all in one turn") << 3 << 3 << 0 << false;
    QTest::newRow("turns slower than a person reads") << 3 << 1 << 400 << false;
    QTest::newRow("a stream of turns") << 3 << 1 << 10 << false;
    QTest::newRow("a long stream") << 120 << 1 << 5 << true;
    QTest::newRow("bursts of a long stream") << 120 << 8 << 20 << true;
    QTest::newRow("a long burst in one turn") << 60 << 60 << 0 << true;
}

void tst_TerminalPane::commandsReachThePaneAllInOrderOnce()
{
    QFETCH(int, commands);
    QFETCH(int, perTurn);
    QFETCH(int, gap);
    QFETCH(bool, empties);
    ShownTerminal t;
    QVERIFY(t.ready);
    t.emptyPane();
    QSignalSpy given(&t.b.w().engine(), &TerminalEngine::logLine);
    PaneInsertions inserted(t.pane);
    for (int from = 0; from < commands; from += perTurn) {
        t.send(from, qMin(perTurn, commands - from), perTurn);
        if (gap > 0)
            QTest::qWait(gap);
    }
    QVERIFY(t.allSettled(commands));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsLast(t.pane, given), 3 * ActivityLog::FAST_INTERVAL);
    const QStringList lines = Lines(given);
    QVERIFY(lines.size() >= 2 * commands); // received and forwarded, each command
    QVERIFY2(InOrderOnce(inserted.lines, lines), qPrintable(inserted.lines.join('\n')));
    QCOMPARE(inserted.emptyings > 0, empties);
    if (!empties)
        QCOMPARE(inserted.lines, lines);
    // Byte for byte what the lines one by one leave in the pane.
    QCOMPARE(t.pane->toPlainText(), OneByOne(lines));
    // The test panel behind the rows took none of the traffic.
    QCOMPARE(t.b.w().testPanel().Txt_Send()->text(), QString());
    QCOMPARE(t.b.w().testPanel().Rev_Data()->text(), QString());
}

void tst_TerminalPane::unseenPaneCatchesUpWhenShown_data()
{
    QTest::addColumn<bool>("minimised"); // else hidden
    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

void tst_TerminalPane::unseenPaneCatchesUpWhenShown()
{
    QFETCH(bool, minimised);
    ShownTerminal t;
    QVERIFY(t.ready);
    t.emptyPane();
    QSignalSpy given(&t.b.w().engine(), &TerminalEngine::logLine);
    PaneInsertions inserted(t.pane);
    if (minimised)
        t.b.w().showMinimized();
    else
        t.b.w().hide();
    QTRY_VERIFY(minimised ? t.b.w().isMinimized() : !t.b.w().isVisible());
    t.send(0, 1, 1);
    QVERIFY(t.allSettled(1));
    t.send(1, 2, 2);
    QVERIFY(t.allSettled(3));
    // Longer than any line waits for a pane that can be seen: none went in.
    QTest::qWait(ActivityLog::FAST_INTERVAL + 4 * ActivityLog::PAINT_INTERVAL);
    QCOMPARE(inserted.insertions, 0);
    t.b.w().showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(ShowsLast(t.pane, given), 3 * ActivityLog::FAST_INTERVAL);
    // All of them at once, in order, each once.
    QCOMPARE(inserted.lines, Lines(given));
    QCOMPARE(inserted.insertions, 1);
    QCOMPARE(t.pane->toPlainText(), OneByOne(Lines(given)));
}

// On a display of its own: Xvfb where it can be started, else the platform the tests run on.
int main(int argc, char** argv)
{
    VirtualDisplay display;
    QString error;
    if (display.start(&error)) {
        qputenv("DISPLAY", display.name().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::fprintf(stderr, "no Xvfb (%s): on %s\n", qPrintable(error),
                     qgetenv("QT_QPA_PLATFORM").constData());
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        tst_TerminalPane test;
        status = QuillonTestMain::Exec(&test, argc, argv);
    }
    display.stop();
    return status;
}

#include "tst_terminalpane.moc"
