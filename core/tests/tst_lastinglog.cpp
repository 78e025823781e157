#include "lastinglog.h"
#include "logcategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Begins the name of each day's file, as in quillon_terminal-2026-12-22.log.
const QString NAME = QStringLiteral("quillon_terminal");
// As the first argument it makes main() run a child instead of the tests; the log directory
// follows as the second.
const char CHILD_ARGUMENT[] = "--child";
const char JOURNAL_CHILD_ARGUMENT[] = "--journal-child";
// Mostly outside ASCII, so a wrong encoding on the way from message to file changes the bytes that
// are compared.
const QString PANE_LINE = QStringLiteral("◆正在联接对方IP【127.0.0.1:50000】……");
const QString UNIT_REPLY = QStringLiteral("→收到【0110001A0001200E】报警器应答");
// Date 10, blank 1, time 12, offset 6, blank 1: 30 bytes in all, as long as the year has four
// digits.
constexpr qsizetype STAMP_LENGTH = 30; // "2026-12-22 12:03:04.123+01:00 "
constexpr int CHILD_TIMEOUT = 30000;   // milliseconds

// An hour east of UTC, whatever the machine's zone: the lines show the offset.
QDateTime At(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // The day in the file names then follows from the arguments alone, and expected lines can be
    // written out as constants.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::OffsetFromUTC,
                     3600);
}

// Messages that reached the handler installed before the log.
QStringList s_forwarded;

// qInstallMessageHandler() takes a plain function pointer, which cannot carry an object; the list
// is therefore at file scope, and init() empties it.
void RecordForwarded(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_forwarded << message;
}

QByteArray Contents(const QString& path)
{
    // A file that cannot be opened reads as empty. A test that must tell a missing file from an
    // empty one has to ask for its existence as well.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QList<QByteArray> LinesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // The newline at the end of the last line leaves one empty piece: "a\nb\n" splits into a, b
    // and nothing. Empty input also splits into one empty piece and so gives no lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The line without its date and time: "info quillon.terminal.link: text".
QStringList Undated(const QList<QByteArray>& lines)
{
    // The cut is made in bytes before decoding; the stamp is ASCII, so it cannot fall inside a
    // character. A line shorter than the stamp becomes an empty string.
    QStringList undated;
    for (const QByteArray& line : lines)
        undated << QString::fromUtf8(line.mid(STAMP_LENGTH));
    return undated;
}

// The child: a program's start and the messages its engines give.
int RunChild(int argc, char* argv[])
{
    LastingLog::Options options;
    options.directory = QString::fromLocal8Bit(argv[2]);
    LastingLog log(NAME, options);
    QCoreApplication app(argc, argv);
    qCInfo(lcTerminalLink).noquote() << PANE_LINE;
    qCInfo(lcTerminalSerial).noquote() << UNIT_REPLY;
    qCWarning(lcServerLink).noquote() << "connection failed";
    qInfo().noquote() << "plain info";
    qWarning().noquote() << "plain warning";
    return 0;
}
// A message whose journal line is taken from its dated line's UTF-8: a lone surrogate, a line
// break at its end, blanks and four-byte characters.
const QString JOURNAL_ODD_LINE =
    QStringLiteral("unit 3 \u8f6c\u53d1 ") + QChar(0xD800) + QStringLiteral(" \U0001F514 end\n");

// The child for the journal: every level, a message of two lines, a category not of ours.
int RunJournalChild(int argc, char* argv[])
{
    LastingLog::Options options;
    options.directory = QString::fromLocal8Bit(argv[2]);
    LastingLog log(NAME, options);
    QCoreApplication app(argc, argv);
    qCDebug(lcTerminalSerial).noquote() << "detail";
    qCInfo(lcTerminalLink).noquote() << PANE_LINE;
    qCWarning(lcTerminalSerial).noquote() << "COM2 cannot be opened";
    qCCritical(lcApp).noquote() << "first line\nsecond line";
    qInfo().noquote() << "plain info";
    qWarning().noquote() << "plain warning";
    qCInfo(lcTerminalLink).noquote() << JOURNAL_ODD_LINE;
    return 0;
}
} // namespace

class tst_LastingLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eventsBecomeLines_data();
    void eventsBecomeLines();
    void filterRulesLeaveMessagesOut_data();
    void filterRulesLeaveMessagesOut();
    void programWritesStandardErrorAndFileAlike_data();
    void programWritesStandardErrorAndFileAlike();
    void fileAndStandardErrorCanBeNarrowed_data();
    void fileAndStandardErrorCanBeNarrowed();
    void journalStreamGetsPrioritiesInsteadOfDates_data();
    void journalStreamGetsPrioritiesInsteadOfDates();
    void unwritableLogLeavesOneNoteAndRunsOn_data();
    void unwritableLogLeavesOneNoteAndRunsOn();
    void unwritableDirectoryIsNotedOnceAcrossDays();
    void removesOnlyItsOwnFilesOlderThanThirtyDays_data();
    void removesOnlyItsOwnFilesOlderThanThirtyDays();
    void earlierDaysStayWithinTheTotal_data();
    void earlierDaysStayWithinTheTotal();
    void fullFileDropsLinesAfterOneNote();
    void fullFileStaysFullAcrossStarts();
    void repeatsAreCounted_data();
    void repeatsAreCounted();
    void fullDiskLeavesWholeLinesAndNamesTheError_data();
    void fullDiskLeavesWholeLinesAndNamesTheError();
    void newDayStartsANewFileAndClearsOldOnes();
    void handlerGoesWithTheLog();
    void turnIsWrittenAtItsEnd_data();
    void turnIsWrittenAtItsEnd();
    void turnAcrossMidnightKeepsEachLineInItsDay();
    void localNowIsTheWallClock();
    void stampFollowsEachMoment_data();
    void stampFollowsEachMoment();
    void defaultDirectoryFollowsXdgStateHome_data();
    void defaultDirectoryFollowsXdgStateHome();
    void capFollowsTheEnvironment_data();
    void capFollowsTheEnvironment();

private:
    LastingLog::Options options(qint64 fileCap = LastingLog::FILE_CAP);
    QString fileOf(QDate day) const;
    // Runs work as one turn of a running event loop, then lets the loop go round once more.
    static void inOneTurn(const std::function<void()>& work);
    // Runs this test program as a child that logs; its standard error and exit code.
    bool runChild(const QString& directory, const QString& rules, QByteArray* errors, int* code);

    // Replaced by init() before each row, which deletes the previous directory with its files: no
    // row sees the logs of another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // What the log's clock returns. The lambda in options() reads it at each call, so assigning to
    // it moves a running log to another second or day.
    QDateTime m_now;
    QByteArray m_errors; // what the log wrote to standard error
    // The handler found by init(), to be put back by cleanup().
    QtMessageHandler m_testHandler = nullptr;
};

void tst_LastingLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The moment that rows with dates count from; a test that needs another one assigns m_now
    // itself.
    m_now = At(2026, 12, 22, 12, 3, 4, 123);
    s_forwarded.clear();
    m_errors.clear();
    // Must come before a LastingLog is built, because the log hands what it does not keep to the
    // handler it found at its start.
    m_testHandler = qInstallMessageHandler(&RecordForwarded);
}

void tst_LastingLog::cleanup()
{
    // cleanup() runs after a failed check too. Handler and filter rules belong to the whole
    // process, so without these two lines a row would change what the next one sees. The row's own
    // log, a local, is gone by now.
    qInstallMessageHandler(m_testHandler);
    QLoggingCategory::setFilterRules(QString());
}

LastingLog::Options tst_LastingLog::options(qint64 fileCap)
{
    LastingLog::Options o;
    // Does not exist yet unless a test makes it, so the log has to create it.
    o.directory = m_dir->path() + QStringLiteral("/quillon");
    // Holds this object's address and not a copy of the time, so a log must not outlive the test
    // object; the logs here are locals of the slots.
    o.clock = [this] { return m_now; };
    o.fileCap = fileCap;
    // Keeps the bytes exactly as the log gives them, ready to be compared with the file.
    o.standardError = [this](const QByteArray& line) { m_errors += line; };
    return o;
}

QString tst_LastingLog::fileOf(QDate day) const
{
    // Put together by hand and not asked of the log, so a change in the log's naming makes the
    // tests fail. For 2026-12-22 the name ends in /quillon/quillon_terminal-2026-12-22.log.
    return m_dir->path() + QStringLiteral("/quillon/") + NAME + QLatin1Char('-') +
           day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

void tst_LastingLog::inOneTurn(const std::function<void()>& work)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        work();
        // Set only after work() has returned, so it fires in a later turn. Quitting straight from
        // work()'s turn could end the loop while lines kept for the turn's end were still waiting.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

bool tst_LastingLog::runChild(const QString& directory, const QString& rules, QByteArray* errors,
                              int* code)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited pattern would change the form of Qt's own lines, and one test looks for exactly
    // "plain info".
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    // Has Qt's own handler write to standard error even where it would choose the system's log, as
    // it may when no terminal is attached.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    // Rules inherited from the environment must not decide which messages the child gives, so with
    // no rules the variable is removed and not just left alone.
    if (rules.isEmpty())
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    else
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    child.setProcessEnvironment(environment);
    // The child is this same executable; main() sees the argument and turns to RunChild() before
    // any test starts.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(CHILD_ARGUMENT), directory});
    // On a crash, a failed start or more than 30 seconds the out parameters stay untouched;
    // callers therefore start the code at -1 and check the result first.
    if (!child.waitForFinished(CHILD_TIMEOUT) || child.exitStatus() != QProcess::NormalExit)
        return false;
    *errors = child.readAllStandardError();
    *code = child.exitCode();
    return true;
}

void tst_LastingLog::eventsBecomeLines_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("line"); // empty: none in the file, the previous handler has it

    QTest::newRow("pane line of the link, Chinese")
        << QByteArray("quillon.terminal.link") << int(QtInfoMsg) << PANE_LINE
        << At(2026, 12, 22, 12, 3, 4, 123)
        << "2026-12-22 12:03:04.123+01:00 info quillon.terminal.link: " + PANE_LINE;
    QTest::newRow("unit reply, milliseconds padded")
        << QByteArray("quillon.terminal.serial") << int(QtInfoMsg) << UNIT_REPLY
        << At(2026, 1, 2, 1, 2, 3, 4)
        << "2026-01-02 01:02:03.004+01:00 info quillon.terminal.serial: " + UNIT_REPLY;
    QTest::newRow("failure of ours, last millisecond of the day")
        << QByteArray("quillon.server.link") << int(QtWarningMsg)
        << QStringLiteral("◆设备[192.168.1.5]连接出错") << At(2026, 12, 22, 23, 59, 59, 999)
        << QStringLiteral("2026-12-22 23:59:59.999+01:00 warning quillon.server.link: "
                          "◆设备[192.168.1.5]连接出错");
    QTest::newRow("a pair of surrogates, one character")
        << QByteArray("quillon.app") << int(QtInfoMsg) << QStringLiteral("报警 🔔 on")
        << At(2026, 12, 22, 12, 3, 5, 6)
        << QStringLiteral("2026-12-22 12:03:05.006+01:00 info quillon.app: 报警 🔔 on");
    QTest::newRow("a lone surrogate, written as '?'")
        << QByteArray("quillon.app") << int(QtInfoMsg)
        << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("报")
        << At(2026, 12, 22, 12, 3, 5, 7)
        << QStringLiteral("2026-12-22 12:03:05.007+01:00 info quillon.app: a?报");
    QTest::newRow("debug of ours, midnight")
        << QByteArray("quillon.server.alarm") << int(QtDebugMsg) << QStringLiteral("detail")
        << At(2026, 12, 22, 0, 0, 0, 0)
        << QStringLiteral("2026-12-22 00:00:00.000+01:00 debug quillon.server.alarm: detail");
    QTest::newRow("critical of ours")
        << QByteArray("quillon.app") << int(QtCriticalMsg) << QStringLiteral("cannot start")
        << At(2026, 12, 22, 8, 30, 0, 500)
        << QStringLiteral("2026-12-22 08:30:00.500+01:00 critical quillon.app: cannot start");
    QTest::newRow("warning of Qt")
        << QByteArray("qt.network.ssl") << int(QtWarningMsg) << QStringLiteral("no certificates")
        << At(2026, 12, 22, 9, 0, 0, 1)
        << QStringLiteral("2026-12-22 09:00:00.001+01:00 warning qt.network.ssl: no certificates");
    QTest::newRow("critical without a category")
        << QByteArray("default") << int(QtCriticalMsg) << QStringLiteral("out of memory")
        << At(2026, 12, 22, 9, 0, 0, 2)
        << QStringLiteral("2026-12-22 09:00:00.002+01:00 critical default: out of memory");
    QTest::newRow("info of Qt is left to the previous handler")
        << QByteArray("qt.qpa.xcb") << int(QtInfoMsg) << QStringLiteral("screen added")
        << At(2026, 12, 22, 9, 0, 0, 3) << QString();
    QTest::newRow("debug without a category is left to the previous handler")
        << QByteArray("default") << int(QtDebugMsg) << QStringLiteral("plain")
        << At(2026, 12, 22, 9, 0, 0, 4) << QString();
    QTest::newRow("a name that only begins like ours is not ours")
        << QByteArray("quillonx.link") << int(QtInfoMsg) << QStringLiteral("other")
        << At(2026, 12, 22, 9, 0, 0, 5) << QString();
}

void tst_LastingLog::eventsBecomeLines()
{
    QFETCH(QByteArray, category);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    QFETCH(QString, line);

    m_now = moment;
    // QLoggingCategory stores the pointer and does not copy the name, so the byte array has to
    // live as long as the category.
    const QLoggingCategory logging(category.constData());
    {
        // The inner scope ends the log before the file is read, so that nothing is still held
        // back.
        LastingLog log(NAME, options());
        switch (QtMsgType(level)) {
        case QtDebugMsg:
            qCDebug(logging).noquote() << text;
            break;
        case QtInfoMsg:
            qCInfo(logging).noquote() << text;
            break;
        case QtWarningMsg:
            qCWarning(logging).noquote() << text;
            break;
        // The table's remaining level is critical; a fatal message would end the process.
        default:
            qCCritical(logging).noquote() << text;
            break;
        }
    }
    const QByteArray bytes = Contents(fileOf(moment.date()));
    if (line.isEmpty()) {
        // The log creates the day's file at its start, so an empty file is what is found here;
        // Contents() would return the same for a missing one.
        QCOMPARE(bytes, QByteArray());
        QCOMPARE(m_errors, QByteArray());
        QCOMPARE(s_forwarded, QStringList{text});
    } else {
        QCOMPARE(bytes, line.toUtf8() + '\n');
        QCOMPARE(QString::fromUtf8(bytes), line + QLatin1Char('\n'));
        // Standard error receives the same bytes as the file, the stamp included.
        QCOMPARE(m_errors, bytes);
        QCOMPARE(s_forwarded, QStringList());
    }
}

void tst_LastingLog::filterRulesLeaveMessagesOut_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("lines");
    const QString serialInfo = "info quillon.terminal.serial: " + UNIT_REPLY;
    const QString serialWarning = QStringLiteral("warning quillon.terminal.serial: port gone");
    const QString link = "info quillon.terminal.link: " + PANE_LINE;
    QTest::newRow("no rules") << QString() << QStringList{serialInfo, serialWarning, link};
    // The suffix .info switches off that one level, so the warning of the same category stays.
    QTest::newRow("serial info off")
        << QStringLiteral("quillon.terminal.serial.info=false") << QStringList{serialWarning, link};
    QTest::newRow("serial off") << QStringLiteral("quillon.terminal.serial=false")
                                << QStringList{link};
    QTest::newRow("all of quillon off") << QStringLiteral("quillon.*=false") << QStringList();
    // When two rules fit a category the later one decides, which brings the link back although the
    // first rule covers it.
    QTest::newRow("all off, link back on")
        << QStringLiteral("quillon.*=false\nquillon.terminal.link=true") << QStringList{link};
}

void tst_LastingLog::filterRulesLeaveMessagesOut()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, lines);
    // Qt checks the rules at the logging call itself: a message switched off here reaches neither
    // the log nor the previous handler.
    QLoggingCategory::setFilterRules(rules);
    {
        LastingLog log(NAME, options());
        qCInfo(lcTerminalSerial).noquote() << UNIT_REPLY;
        qCWarning(lcTerminalSerial).noquote() << "port gone";
        qCInfo(lcTerminalLink).noquote() << PANE_LINE;
    }
    QCOMPARE(Undated(LinesOf(Contents(fileOf(m_now.date())))), lines);
}

void tst_LastingLog::programWritesStandardErrorAndFileAlike_data()
{
    QTest::addColumn<QString>("rules"); // QT_LOGGING_RULES of the child
    QTest::addColumn<QStringList>("lines");
    const QString link = "info quillon.terminal.link: " + PANE_LINE;
    const QString serial = "info quillon.terminal.serial: " + UNIT_REPLY;
    const QString failure = QStringLiteral("warning quillon.server.link: connection failed");
    const QString warning = QStringLiteral("warning default: plain warning");
    QTest::newRow("no rules") << QString() << QStringList{link, serial, failure, warning};
    QTest::newRow("serial info off") << QStringLiteral("quillon.terminal.serial.info=false")
                                     << QStringList{link, failure, warning};
    // In the environment variable a semicolon parts the rules, where setFilterRules() above takes
    // a newline.
    QTest::newRow("all of quillon off, the link back on")
        << QStringLiteral("quillon.*=false;quillon.terminal.link=true")
        << QStringList{link, warning};
    // The rule names only quillon categories, so the warning of the default category is untouched
    // by it.
    QTest::newRow("all of quillon off, other warnings stay")
        << QStringLiteral("quillon.*=false") << QStringList{warning};
}

void tst_LastingLog::programWritesStandardErrorAndFileAlike()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, lines);
    const QString directory = m_dir->path() + QStringLiteral("/quillon");
    QByteArray errors;
    int code = -1;
    QVERIFY(runChild(directory, rules, &errors, &code));
    QCOMPARE(code, 0);

    // The file of the child's day: the only one it made.
    const QStringList files = QDir(directory).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // The child uses the real clock, so only the shape of the date can be checked, not its value.
    QVERIFY2(QRegularExpression(QStringLiteral("^quillon_terminal-\\d{4}-\\d\\d-\\d\\d\\.log$"))
                 .match(files.constFirst())
                 .hasMatch(),
             qPrintable(files.constFirst()));
    const QList<QByteArray> fileLines = LinesOf(Contents(directory + '/' + files.constFirst()));
    QCOMPARE(Undated(fileLines), lines);
    const QRegularExpression dated(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "));
    for (const QByteArray& line : fileLines)
        QVERIFY2(dated.match(QString::fromUtf8(line)).hasMatch(), line.constData());

    // Standard error: the same lines, and the message that is not ours in Qt's own form.
    QList<QByteArray> errorLines = LinesOf(errors);
    // removeOne() both proves that the line is there and takes it out. What remains must equal the
    // file line by line, stamps included, so one stamp serves both places.
    QVERIFY2(errorLines.removeOne("plain info"), errors.constData());
    QCOMPARE(errorLines, fileLines);
}

void tst_LastingLog::fileAndStandardErrorCanBeNarrowed_data()
{
    // [Log] File=false under the journal, and --test, whose standard error is for its answer.
    QTest::addColumn<bool>("file");
    QTest::addColumn<int>("errorLevel");     // QtMsgType
    QTest::addColumn<QStringList>("errors"); // undated lines on standard error
    const QStringList all = {QStringLiteral("info quillon.terminal.link: ") + PANE_LINE,
                             QStringLiteral("warning quillon.server.link: connection failed")};
    QTest::newRow("both, the file the program's alone") << true << int(QtDebugMsg) << all;
    QTest::newRow("no file: standard error alone") << false << int(QtDebugMsg) << all;
    QTest::newRow("standard error from critical on") << true << int(QtCriticalMsg) << QStringList();
}

void tst_LastingLog::fileAndStandardErrorCanBeNarrowed()
{
    QFETCH(bool, file);
    QFETCH(int, errorLevel);
    QFETCH(QStringList, errors);
    LastingLog::Options o = options();
    o.file = file;
    o.standardErrorLevel = QtMsgType(errorLevel);
    {
        LastingLog log(NAME, o);
        qCInfo(lcTerminalLink).noquote() << PANE_LINE;
        qCWarning(lcServerLink).noquote() << "connection failed";
    }
    QCOMPARE(Undated(LinesOf(m_errors)), errors);
    const QString path = fileOf(m_now.date());
    QCOMPARE(QFileInfo::exists(path), file);
    if (!file)
        return;
    QCOMPARE(Undated(LinesOf(Contents(path))).size(), 2);
    // Its user writes it, its group reads it: no operator rewrites the record.
    QCOMPARE(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}

void tst_LastingLog::journalStreamGetsPrioritiesInsteadOfDates_data()
{
    QTest::addColumn<bool>("matches"); // JOURNAL_STREAM names the child's standard error
    QTest::newRow("standard error is the journal's stream") << true;
    QTest::newRow("JOURNAL_STREAM inherited, standard error elsewhere") << false;
}

void tst_LastingLog::journalStreamGetsPrioritiesInsteadOfDates()
{
    QFETCH(bool, matches);
    const QString directory = m_dir->path() + QStringLiteral("/quillon");
    const QString stream = m_dir->filePath(QStringLiteral("stream"));
    const QString other = m_dir->filePath(QStringLiteral("other"));
    for (const QString& path : {stream, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(matches ? stream : other).constData(), &info), 0);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillon.*.debug=true"));
    environment.insert(
        QStringLiteral("JOURNAL_STREAM"),
        QStringLiteral("%1:%2").arg(qulonglong(info.st_dev)).arg(qulonglong(info.st_ino)));
    child.setProcessEnvironment(environment);
    child.setStandardErrorFile(stream);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(JOURNAL_CHILD_ARGUMENT), directory});
    QVERIFY(child.waitForFinished(CHILD_TIMEOUT));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QByteArray errors = Contents(stream);
    const QList<QByteArray> fileLines =
        LinesOf(Contents(directory + '/' + NAME + '-' +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".log"));
    if (matches) {
        // Byte for byte what the journal parses: its priority first, no date of our own.
        QCOMPARE(errors,
                 QByteArray("<7>quillon.terminal.serial: detail\n"
                            "<6>quillon.terminal.link: ") +
                     PANE_LINE.toUtf8() +
                     QByteArray("\n<4>quillon.terminal.serial: COM2 cannot be opened\n"
                                "<3>quillon.app: first line\n<3>second line\n"
                                "<6>default: plain info\n"
                                "<4>default: plain warning\n") +
                     LastingLog::JournalLine(QtInfoMsg, "quillon.terminal.link", JOURNAL_ODD_LINE));
    } else {
        QCOMPARE(LinesOf(errors).size(), 9);
        QVERIFY2(!errors.contains("<6>") && !errors.contains("<4>"), errors.constData());
    }
    // The file keeps its dated lines either way, with the zone offset.
    // The six kept messages, the critical one and the odd one of two lines each.
    QCOMPARE(fileLines.size(), 8);
    const QRegularExpression dated(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "
                       "warning quillon\\.terminal\\.serial: COM2 cannot be opened$"));
    QVERIFY2(dated.match(QString::fromUtf8(fileLines.at(2))).hasMatch(),
             fileLines.at(2).constData());
}

void tst_LastingLog::unwritableLogLeavesOneNoteAndRunsOn_data()
{
    QTest::addColumn<bool>("underAFile");
    QTest::newRow("directory under a regular file") << true;
    QTest::newRow("the day's file is a directory") << false;
}

void tst_LastingLog::unwritableLogLeavesOneNoteAndRunsOn()
{
    QFETCH(bool, underAFile);
    QString directory;
    if (underAFile) {
        // A path whose parent is a regular file: no mkdir succeeds there, not even for root.
        QFile plain(m_dir->filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        directory = plain.fileName() + QStringLiteral("/quillon");
    } else {
        // The other way to fail: a directory stands where the day's file should be, so the log
        // directory is fine but opening the file for writing fails, for root too.
        directory = m_dir->filePath(QStringLiteral("quillon"));
        const QDate today = QDate::currentDate();
        for (const QDate day : {today, today.addDays(1)}) // the child may start after midnight
            QVERIFY(QDir().mkpath(directory + '/' + NAME + '-' +
                                  day.toString(QStringLiteral("yyyy-MM-dd")) + ".log"));
    }
    QByteArray errors;
    int code = -1;
    QVERIFY(runChild(directory, QString(), &errors, &code));
    QCOMPARE(code, 0);

    QStringList notes;
    QStringList others;
    // Qt's own line "plain info" has no stamp and is shorter than one, so Undated() makes it an
    // empty string, which lands in others.
    for (const QString& line : Undated(LinesOf(errors))) {
        if (line.startsWith(QStringLiteral("warning quillon.log: cannot write ")))
            notes << line;
        else
            others << line;
    }
    // The child gives several messages that cannot be stored, and still one note has to do for
    // them.
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.constFirst().contains(directory), qPrintable(notes.constFirst()));
    // Everything else as before: the messages still reach standard error.
    QCOMPARE(LinesOf(errors).size(), 6);
    QVERIFY2(others.contains("info quillon.terminal.link: " + PANE_LINE), errors.constData());
    QVERIFY2(others.contains(QStringLiteral("warning default: plain warning")), errors.constData());
    // The failed start must not have replaced the regular file by a directory.
    if (underAFile)
        QVERIFY(!QFileInfo::exists(directory));
}

void tst_LastingLog::unwritableDirectoryIsNotedOnceAcrossDays()
{
    QFile plain(m_dir->filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    LastingLog::Options o = options();
    o.directory = plain.fileName() + QStringLiteral("/quillon");
    {
        LastingLog log(NAME, o);
        qCInfo(lcTerminalLink).noquote() << "first day";
        // A new day calls for a new file, so the log meets the same failure again; it must not
        // report it again.
        m_now = m_now.addDays(1);
        qCInfo(lcTerminalLink).noquote() << "second day";
    }
    const QStringList errors = Undated(LinesOf(m_errors));
    // The note, which comes before the message that met the failure, and the two messages.
    QCOMPARE(errors.size(), 3);
    QVERIFY2(errors[0].startsWith(QStringLiteral("warning quillon.log: cannot write ")),
             qPrintable(errors[0]));
    QCOMPARE(errors.mid(1),
             (QStringList{QStringLiteral("info quillon.terminal.link: first day"),
                          QStringLiteral("info quillon.terminal.link: second day")}));
}

void tst_LastingLog::removesOnlyItsOwnFilesOlderThanThirtyDays_data()
{
    // Today is 2026-12-22.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("kept");
    QTest::newRow("yesterday") << "quillon_terminal-2026-12-21.log" << true;
    // The limit is inclusive: 22 November plus 30 days is 22 December, so this file stays and the
    // one a day older goes.
    QTest::newRow("30 days old") << "quillon_terminal-2026-11-22.log" << true;
    QTest::newRow("31 days old") << "quillon_terminal-2026-11-21.log" << false;
    QTest::newRow("a year old") << "quillon_terminal-2025-12-22.log" << false;
    QTest::newRow("the other program's, old") << "quillon_server-2025-01-01.log" << true;
    // The name has to be followed directly by the hyphen and the date; a name that merely starts
    // the same belongs to something else.
    QTest::newRow("a longer name, old") << "quillon_terminal_x-2025-01-01.log" << true;
    // Letters must match in case too, here in the name and in the next row in the ending.
    QTest::newRow("the name in capitals, old") << "QUILLON_TERMINAL-2026-11-15.log" << true;
    QTest::newRow("the ending in capitals, old") << "quillon_terminal-2026-11-15.LOG" << true;
    // The shape fits, but month 13 and day 40 are no date, so no age can be told and the file
    // stays.
    QTest::newRow("not a date") << "quillon_terminal-2025-13-40.log" << true;
    QTest::newRow("compressed copy") << "quillon_terminal-2025-01-01.log.gz" << true;
    QTest::newRow("something else") << "notes.txt" << true;
}

void tst_LastingLog::removesOnlyItsOwnFilesOlderThanThirtyDays()
{
    QFETCH(QString, fileName);
    QFETCH(bool, kept);
    const QString directory = m_dir->path() + QStringLiteral("/quillon");
    QVERIFY(QDir().mkpath(directory));
    // Written just now, whatever its name says: the log must judge age by the date in the name,
    // not by the file's own time.
    QFile file(directory + '/' + fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.close();

    // Clearing is part of the constructor. No message is sent, and the checks below run while the
    // log is still alive; the day's file is there by then too.
    LastingLog log(NAME, options());
    QCOMPARE(QFileInfo::exists(file.fileName()), kept);
    QVERIFY(QFileInfo::exists(fileOf(m_now.date())));
}

void tst_LastingLog::earlierDaysStayWithinTheTotal_data()
{
    // Today is 2026-12-22, its cap 1000 bytes; "day:bytes" for each file there before the start.
    QTest::addColumn<qint64>("keptBytes");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("kept"); // the days still there after the start
    const QStringList three = {"21:500", "20:500", "19:500"};
    QTest::newRow("no bound") << qint64(0) << QStringList{"21:5000", "20:5000", "19:5000"}
                              << QStringList{"21", "20", "19"};
    QTest::newRow("exactly at the bound") << qint64(2500) << three << QStringList{"21", "20", "19"};
    QTest::newRow("the oldest go first") << qint64(2000) << three << QStringList{"21", "20"};
    QTest::newRow("today's cap alone") << qint64(1000) << three << QStringList{};
    QTest::newRow("a big day goes with every older one")
        << qint64(2000) << QStringList{"21:300", "20:5000", "19:100"} << QStringList{"21"};
    QTest::newRow("unsorted names, by date")
        << qint64(2000) << QStringList{"19:400", "21:400", "20:400", "18:400"}
        << QStringList{"21", "20"};
    QTest::newRow("another program's file is not counted")
        << qint64(1500) << QStringList{"21:500", "other:100000"} << QStringList{"21", "other"};
}

void tst_LastingLog::earlierDaysStayWithinTheTotal()
{
    QFETCH(qint64, keptBytes);
    QFETCH(QStringList, files);
    QFETCH(QStringList, kept);
    const QString directory = m_dir->path() + QStringLiteral("/quillon");
    QVERIFY(QDir().mkpath(directory));
    const auto pathOf = [&](const QString& day) {
        return day == QStringLiteral("other")
                   ? directory + QStringLiteral("/quillon_server-2026-12-20.log")
                   : fileOf(QDate(2026, 12, day.toInt()));
    };
    QStringList days;
    for (const QString& entry : files) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        QFile file(pathOf(parts[0]));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(parts[1].toInt(), 'x'));
        days << parts[0];
    }
    LastingLog::Options o = options(1000);
    o.keptBytes = keptBytes;
    {
        LastingLog log(NAME, o);
        qCInfo(lcTerminalLink).noquote() << "today";
    }
    QVERIFY(QFileInfo::exists(fileOf(m_now.date())));
    for (const QString& day : std::as_const(days))
        QVERIFY2(QFileInfo::exists(pathOf(day)) == kept.contains(day), qPrintable(day));
}

void tst_LastingLog::fullFileDropsLinesAfterOneNote()
{
    constexpr qint64 cap = 1000; // bytes
    constexpr int sent = 40;     // lines of about 60 bytes: far more than fit
    {
        LastingLog log(NAME, options(cap));
        // The number is padded to two digits, so the lines are equally long: 30 bytes of stamp, 28
        // of level and category, 7 of text and the newline make 66. Forty would need 2640 bytes,
        // and 1000 has room for fifteen at most, less what the note takes.
        for (int i = 0; i < sent; ++i)
            qCInfo(lcTerminalLink).noquote() << QStringLiteral("line %1").arg(i, 2, 10, QChar('0'));

        // Read while the log is alive. No event loop is running, so lines are written as they
        // come, unlike in turnIsWrittenAtItsEnd().
        const QByteArray bytes = Contents(fileOf(m_now.date()));
        QVERIFY(bytes.size() <= cap);
        const QStringList lines = Undated(LinesOf(bytes));
        QVERIFY(lines.size() > 1);
        // Stops before the last line, which is the note; the lines ahead of it must count up from
        // 0 without a gap.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(lines[i], QStringLiteral("info quillon.terminal.link: line %1")
                                   .arg(int(i), 2, 10, QChar('0')));
        const QString note = lines.constLast();
        QVERIFY2(note.startsWith(QStringLiteral("warning quillon.log: ")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("reached 1000 bytes")), qPrintable(note));
        // Dropped only when one more line would not have fitted.
        const qsizetype lineBytes = LinesOf(bytes).constFirst().size() + 1;
        // The first line can stand for the dropped one because they are equally long. The size
        // includes the note, so its room comes out of the same cap.
        QVERIFY(bytes.size() + lineBytes > cap);

        // Standard error keeps every line, the note among them.
        QStringList errors = Undated(LinesOf(m_errors));
        // removeAll() returns how many it took out: the note was given once, and without it
        // exactly the 40 messages are left.
        QCOMPARE(errors.removeAll(note), 1);
        QCOMPARE(errors.size(), sent);
        QCOMPARE(errors.constLast(), QStringLiteral("info quillon.terminal.link: line 39"));

        // The next day's file starts empty, with room again.
        m_now = m_now.addDays(1);
        qCInfo(lcTerminalLink).noquote() << "next day";
    }
    QCOMPARE(Undated(LinesOf(Contents(fileOf(m_now.date())))),
             QStringList{QStringLiteral("info quillon.terminal.link: next day")});
    // The first day's file once more, now that the log has ended: moving to the next day and
    // closing added no second note.
    const QStringList full = Undated(LinesOf(Contents(fileOf(m_now.date().addDays(-1)))));
    QCOMPARE(full.filter(QRegularExpression(QStringLiteral("^warning quillon\\.log: "))).size(), 1);
}

void tst_LastingLog::fullFileStaysFullAcrossStarts()
{
    constexpr qint64 cap = 1000; // bytes
    {
        LastingLog log(NAME, options(cap));
        for (int i = 0; i < 40; ++i)
            qCInfo(lcTerminalLink).noquote() << QStringLiteral("line %1").arg(i);
    }
    const QByteArray full = Contents(fileOf(m_now.date()));
    QVERIFY(full.size() <= cap);
    // Five more starts on the same day, each with a line: not a byte more, not a second note.
    for (int start = 0; start < 5; ++start) {
        // A new log object remembers nothing of the earlier one, so it has to find out from the
        // file itself that the day is full and that the note is already there.
        m_now = m_now.addSecs(60);
        LastingLog log(NAME, options(cap));
        qCInfo(lcTerminalLink).noquote() << QStringLiteral("start %1").arg(start);
    }
    // Compares the whole contents, so a start may neither append to a full file nor shorten or
    // rewrite it.
    QCOMPARE(Contents(fileOf(m_now.date())), full);
    // A file with room left takes lines again after a start, up to the cap.
    m_now = m_now.addDays(1);
    {
        LastingLog log(NAME, options(cap));
        qCInfo(lcTerminalLink).noquote() << "first run";
    }
    {
        LastingLog log(NAME, options(cap));
        for (int i = 0; i < 40; ++i)
            qCInfo(lcTerminalLink).noquote() << QStringLiteral("second run %1").arg(i);
    }
    const QByteArray next = Contents(fileOf(m_now.date()));
    QVERIFY(next.size() <= cap);
    QVERIFY(next.startsWith(m_now.toString("yyyy-MM-dd").toLatin1()));
    // The first run left a single line and plenty of room, so the one note comes from the second
    // run, which filled the file.
    QCOMPARE(Undated(LinesOf(next)).filter(QStringLiteral("quillon.log:")).size(), 1);
}

void tst_LastingLog::repeatsAreCounted_data()
{
    // Messages at seconds from the first: "w:" marks a warning, anything else is info; then
    // the lines the file and standard error get, undated ("N" is "last line repeated N times").
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<int>>("seconds");
    QTest::addColumn<QStringList>("lines");
    const QString a = QStringLiteral("info quillon.server.link: slot refused");
    // The count line takes the level of the line it repeats: info after an info line, warning
    // after a warning.
    const auto repeated = [](const char* level, int times) {
        return QStringLiteral("%1 quillon.log: last line repeated %2 times")
            .arg(QLatin1String(level))
            .arg(times);
    };
    // Of the four equal messages the first is written and the other three are held as a count,
    // which goes out before the different line.
    QTest::newRow("three repeats, then another line")
        << QStringList{"slot refused", "slot refused", "slot refused", "slot refused", "other"}
        << QList<int>{0, 1, 2, 3, 4}
        << QStringList{a, repeated("info", 3), QStringLiteral("info quillon.server.link: other")};
    // The first goes out at 0. The repeats at 10 to 60 are six, and at 60 the minute is up; 70 to
    // 120 are six more. The one at 130 is left over and counted when the log ends: 1 + 6 + 6 + 1 =
    // 14.
    QTest::newRow("repeats for two minutes: a count each minute, the rest at the end")
        << QStringList(14, QStringLiteral("slot refused"))
        << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130}
        << QStringList{a, repeated("info", 6), repeated("info", 6), repeated("info", 1)};
    QTest::newRow("the same text at another level is another line")
        << QStringList{"slot refused", "w:slot refused", "w:slot refused"} << QList<int>{0, 0, 0}
        << QStringList{a, QStringLiteral("warning quillon.server.link: slot refused"),
                       repeated("warning", 1)};
    // Only a line equal to the one just before it is a repeat, so nothing is counted here.
    QTest::newRow("alternating lines are all kept")
        << QStringList{"slot refused", "other", "slot refused"} << QList<int>{0, 0, 0}
        << QStringList{a, QStringLiteral("info quillon.server.link: other"), a};
}

void tst_LastingLog::repeatsAreCounted()
{
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, seconds);
    QFETCH(QStringList, lines);
    // m_now moves on in the loop; this keeps the first moment, from which the seconds count and
    // which names the file.
    const QDateTime start = m_now;
    {
        LastingLog log(NAME, options());
        for (qsizetype k = 0; k < messages.size(); ++k) {
            // Moves the log's clock only, so two minutes pass without waiting.
            m_now = start.addSecs(seconds[k]);
            if (messages[k].startsWith(QStringLiteral("w:")))
                qCWarning(lcServerLink).noquote() << messages[k].mid(2);
            else
                qCInfo(lcServerLink).noquote() << messages[k];
        }
    }
    // Read after the log has ended, as a count still open is written only then.
    QCOMPARE(Undated(LinesOf(Contents(fileOf(start.date())))), lines);
    QCOMPARE(Undated(LinesOf(m_errors)), lines);
}

void tst_LastingLog::fullDiskLeavesWholeLinesAndNamesTheError_data()
{
    QTest::addColumn<bool>("realDisk"); // a small tmpfs of the test's own, else a write that fails
    QTest::newRow("write refused after 1000 bytes") << false;
    QTest::newRow("a full tmpfs") << true;
}

void tst_LastingLog::fullDiskLeavesWholeLinesAndNamesTheError()
{
    QFETCH(bool, realDisk);
    LastingLog::Options o = options();
    QString mountPoint;
    if (realDisk) {
        // Mounting needs root; without it the row is skipped, and the row with the refused write
        // still covers the handling.
        if (geteuid() != 0)
            QSKIP("needs root: mounts a small tmpfs");
        mountPoint = m_dir->filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(mountPoint));
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=16k"), QStringLiteral("quillon_test"), mountPoint});
        if (!mount.waitForFinished(CHILD_TIMEOUT) || mount.exitCode() != 0)
            QSKIP("a tmpfs cannot be mounted here");
        o.directory = mountPoint + QStringLiteral("/quillon");
    } else {
        // std::function copies its lambda. With the number behind a shared pointer the copies
        // count down the same room.
        auto left = std::make_shared<qint64>(1000);
        o.writeFile = [left](int fd, const char* data, qint64 size) -> qint64 {
            if (*left == 0) {
                // The log names the error from errno, so it has to be set as the system's write()
                // would set it.
                errno = ENOSPC;
                return -1;
            }
            // Can take less than asked, like a disk that fills up in mid-line. The first nine
            // lines are 111 bytes each, 999 together, so just one byte of the tenth gets in, and
            // the log has to take it out again.
            const qint64 taken = ::write(fd, data, size_t(qMin(size, *left)));
            if (taken > 0)
                *left -= taken;
            return taken;
        };
    }
    const QString path = o.directory + QLatin1Char('/') + NAME + QLatin1Char('-') +
                         m_now.date().toString(QStringLiteral("yyyy-MM-dd")) +
                         QStringLiteral(".log");
    QByteArray bytes;
    {
        // The 400 lines come to about 45,000 bytes, far more than the 16k of the tmpfs or the 1000
        // bytes of the other row.
        LastingLog log(NAME, o);
        // Chinese text: a cut could fall inside a character.
        for (int i = 0; i < 400; ++i)
            qCInfo(lcTerminalLink).noquote()
                << QStringLiteral("◆正在联接对方IP【127.0.0.1:50000】…… %1").arg(i);
        // Read before the unmount below, as the contents of a tmpfs go with it.
        bytes = Contents(path);
    }
    // The log has closed its file by now; an open one would keep the mount busy. This stands
    // before the checks because a failed check returns at once and would leave the disk mounted.
    if (realDisk) {
        QProcess umount;
        umount.start(QStringLiteral("umount"), {mountPoint});
        QVERIFY(umount.waitForFinished(CHILD_TIMEOUT) && umount.exitCode() == 0);
    }
    QVERIFY(!bytes.isEmpty());
    // A torn line would leave the file without a newline at its end.
    QVERIFY2(bytes.endsWith('\n'), bytes.right(80).constData());
    const QList<QByteArray> lines = LinesOf(bytes);
    // The number in the text must equal the line's position, so no line is missing or cut before
    // the point where the disk was full.
    for (qsizetype k = 0; k < lines.size(); ++k)
        QCOMPARE(
            Undated({lines[k]}).constFirst(),
            QStringLiteral("info quillon.terminal.link: ◆正在联接对方IP【127.0.0.1:50000】…… %1")
                .arg(k));
    const QStringList notes = Undated(LinesOf(m_errors)).filter(QStringLiteral("quillon.log:"));
    // Hundreds of lines are lost, yet one note covers them.
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.constFirst().contains(QStringLiteral("No space left on device, ENOSPC")),
             qPrintable(notes.constFirst()));
}

void tst_LastingLog::newDayStartsANewFileAndClearsOldOnes()
{
    // 30 days before the first day, 31 before the second.
    const QString old = fileOf(QDate(2026, 11, 22));
    QVERIFY(QDir().mkpath(QFileInfo(old).path()));
    QFile file(old);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    m_now = At(2026, 12, 22, 23, 59, 59, 999);
    LastingLog log(NAME, options());
    qCInfo(lcTerminalLink).noquote() << "before midnight";
    // Exactly 30 days old on the first day, so both the start and the first message must leave it.
    QVERIFY(QFileInfo::exists(old));
    m_now = At(2026, 12, 23, 0, 0, 0, 0);
    // No event loop runs here, so it is this message that takes the log to the new day: it opens
    // the new file and clears the old one, now 31 days old.
    qCInfo(lcTerminalLink).noquote() << "after midnight";

    QCOMPARE(
        Contents(fileOf(QDate(2026, 12, 22))),
        QByteArray("2026-12-22 23:59:59.999+01:00 info quillon.terminal.link: before midnight\n"));
    QCOMPARE(
        Contents(fileOf(QDate(2026, 12, 23))),
        QByteArray("2026-12-23 00:00:00.000+01:00 info quillon.terminal.link: after midnight\n"));
    QVERIFY(!QFileInfo::exists(old));
}

void tst_LastingLog::handlerGoesWithTheLog()
{
    {
        LastingLog log(NAME, options());
        qCInfo(lcTerminalLink).noquote() << "while";
    }
    // Sent after the destructor, so it must reach the recording handler that was in place before
    // the log.
    qCInfo(lcTerminalLink).noquote() << "after";
    // Only the second message: the first was kept by the log and not passed on.
    QCOMPARE(s_forwarded, QStringList{QStringLiteral("after")});
    QCOMPARE(Undated(LinesOf(Contents(fileOf(m_now.date())))),
             QStringList{QStringLiteral("info quillon.terminal.link: while")});
}

void tst_LastingLog::turnIsWrittenAtItsEnd_data()
{
    QTest::addColumn<int>("lastLevel");
    QTest::addColumn<int>("seenDuringTurn"); // lines in the file and on stderr before the turn ends
    // Nothing is visible yet from inside the turn, neither in the file nor on standard error.
    QTest::newRow("info lines wait for the end of the turn") << int(QtInfoMsg) << 0;
    // The warning does not overtake the two info lines waiting before it: they go out with it, in
    // order, which makes three.
    QTest::newRow("a warning writes the turn's lines at once") << int(QtWarningMsg) << 3;
}

void tst_LastingLog::turnIsWrittenAtItsEnd()
{
    QFETCH(int, lastLevel);
    QFETCH(int, seenDuringTurn);
    const QStringList lines{QStringLiteral("info quillon.terminal.link: first"),
                            QStringLiteral("info quillon.terminal.serial: second"),
                            lastLevel == QtWarningMsg
                                ? QStringLiteral("warning quillon.terminal.link: third")
                                : QStringLiteral("info quillon.terminal.link: third")};
    LastingLog log(NAME, options());
    QByteArray fileDuring;
    QByteArray errorsDuring;
    inOneTurn([&] {
        qCInfo(lcTerminalLink).noquote() << "first";
        qCInfo(lcTerminalSerial).noquote() << "second";
        if (lastLevel == QtWarningMsg)
            qCWarning(lcTerminalLink).noquote() << "third";
        else
            qCInfo(lcTerminalLink).noquote() << "third";
        // Only copied here and compared later: a failed QCOMPARE inside the lambda would return
        // from the lambda and not from the test.
        fileDuring = Contents(fileOf(m_now.date()));
        errorsDuring = m_errors;
    });
    // With 0 expected, mid() gives an empty list, to match an empty file.
    QCOMPARE(Undated(LinesOf(fileDuring)), lines.mid(0, seenDuringTurn));
    QCOMPARE(Undated(LinesOf(errorsDuring)), lines.mid(0, seenDuringTurn));
    // Once the loop has gone round, every line is written, in order, once.
    const QByteArray bytes = Contents(fileOf(m_now.date()));
    QCOMPARE(Undated(LinesOf(bytes)), lines);
    // Both places get the same bytes, so a line written early for the warning is not written again
    // at the turn's end.
    QCOMPARE(m_errors, bytes);
}

void tst_LastingLog::turnAcrossMidnightKeepsEachLineInItsDay()
{
    m_now = At(2026, 12, 22, 23, 59, 59, 999);
    LastingLog log(NAME, options());
    inOneTurn([&] {
        qCInfo(lcTerminalLink).noquote() << "before midnight";
        // The clock passes midnight while the first line is still held back. A line must be filed
        // by its own moment and not by the time of writing, or both would land in the second file.
        m_now = At(2026, 12, 23, 0, 0, 0, 0);
        qCInfo(lcTerminalLink).noquote() << "after midnight";
    });
    QCOMPARE(
        Contents(fileOf(QDate(2026, 12, 22))),
        QByteArray("2026-12-22 23:59:59.999+01:00 info quillon.terminal.link: before midnight\n"));
    QCOMPARE(
        Contents(fileOf(QDate(2026, 12, 23))),
        QByteArray("2026-12-23 00:00:00.000+01:00 info quillon.terminal.link: after midnight\n"));
    // Standard error is not split by days: it gets both lines in the order they were sent.
    QCOMPARE(m_errors,
             QByteArray("2026-12-22 23:59:59.999+01:00 info quillon.terminal.link: before "
                        "midnight\n2026-12-23 00:00:00.000+01:00 info "
                        "quillon.terminal.link: after midnight\n"));
}

void tst_LastingLog::localNowIsTheWallClock()
{
    for (int i = 0; i < 3; ++i) { // the first call looks the zone up, the others reuse it
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QDateTime now = LastingLog::localNow();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        // The moment must lie between two readings of the system clock, compared in milliseconds
        // since the epoch, which no zone can shift.
        QVERIFY(now.toMSecsSinceEpoch() >= before && now.toMSecsSinceEpoch() <= after);
        // Qt's own conversion to the machine's zone is the yardstick: the same moment has to show
        // the same date and time of day.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch());
        QCOMPARE(now.date(), local.date());
        QCOMPARE(now.time(), local.time());
    }
}

void tst_LastingLog::stampFollowsEachMoment_data()
{
    // Moments given one after the other: each line carries its own, whatever came before.
    QTest::addColumn<QList<QDateTime>>("moments");
    QTest::addColumn<QStringList>("stamps");
    // The same moment told at another offset, in seconds: with 7200, 12:03 at +01:00 becomes 13:03
    // at +02:00.
    const auto zoned = [](const QDateTime& moment, int offset) {
        return moment.toOffsetFromUtc(offset);
    };
    const QDateTime noon = At(2026, 12, 22, 12, 3, 4, 123);
    // 123 + 876 is 999, still the same second; one millisecond more turns it into 05.000. The last
    // moment comes twice and must read the same both times.
    QTest::newRow("within a second, then the next")
        << QList<QDateTime>{noon, noon.addMSecs(876), noon.addMSecs(877), noon.addMSecs(877)}
        << QStringList{"2026-12-22 12:03:04.123+01:00", "2026-12-22 12:03:04.999+01:00",
                       "2026-12-22 12:03:05.000+01:00", "2026-12-22 12:03:05.000+01:00"};
    QTest::newRow("across midnight and the year")
        << QList<QDateTime>{At(2026, 12, 31, 23, 59, 59, 999), At(2027, 1, 1, 0, 0, 0, 0),
                            At(2027, 1, 1, 0, 0, 0, 7)}
        << QStringList{"2026-12-31 23:59:59.999+01:00", "2027-01-01 00:00:00.000+01:00",
                       "2027-01-01 00:00:00.007+01:00"};
    // The offset can change while the second stays. -19800 seconds is -05:30: 12:03 at +01:00 is
    // 11:03 UTC and so 05:33 there.
    QTest::newRow("the zone changes within a second")
        << QList<QDateTime>{noon, zoned(noon, 7200), zoned(noon.addMSecs(1), -19800),
                            zoned(noon.addMSecs(2), 0), noon.addMSecs(3)}
        << QStringList{"2026-12-22 12:03:04.123+01:00", "2026-12-22 13:03:04.123+02:00",
                       "2026-12-22 05:33:04.124-05:30", "2026-12-22 11:03:04.125+00:00",
                       "2026-12-22 12:03:04.126+01:00"};
    // The first moment returns after an earlier one, so a stamp must not rely on time only moving
    // forward.
    QTest::newRow("the clock steps back")
        << QList<QDateTime>{At(2026, 12, 22, 12, 3, 5, 0), noon, At(2026, 12, 22, 12, 3, 5, 0)}
        << QStringList{"2026-12-22 12:03:05.000+01:00", "2026-12-22 12:03:04.123+01:00",
                       "2026-12-22 12:03:05.000+01:00"};
    // Negative times round down to the second below: -500 ms is 23:59:59 plus 500, and -1001 ms is
    // 23:59:58 plus 999, not a negative fraction.
    QTest::newRow("before the epoch")
        << QList<QDateTime>{QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC),
                            QDateTime::fromMSecsSinceEpoch(-1001, Qt::UTC),
                            QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}
        << QStringList{"1969-12-31 23:59:59.500+00:00", "1969-12-31 23:59:58.999+00:00",
                       "1970-01-01 00:00:00.000+00:00"};
    // Makes the stamp one character longer, and the line after it must be back at the usual
    // length.
    QTest::newRow("a year of five digits, then four again")
        << QList<QDateTime>{At(10000, 1, 1, 0, 0, 0, 5), At(10000, 1, 1, 0, 0, 0, 6), noon}
        << QStringList{"10000-01-01 00:00:00.005+01:00", "10000-01-01 00:00:00.006+01:00",
                       "2026-12-22 12:03:04.123+01:00"};
}

void tst_LastingLog::stampFollowsEachMoment()
{
    QFETCH(QList<QDateTime>, moments);
    QFETCH(QStringList, stamps);
    QCOMPARE(moments.size(), stamps.size());
    for (qsizetype k = 0; k < moments.size(); ++k) {
        // Called without a log object, in the order of the row, so each call follows directly on
        // the moment before it.
        const QByteArray line =
            LastingLog::Line(moments.at(k), QtInfoMsg, "quillon.app", QStringLiteral("text"));
        QCOMPARE(QString::fromUtf8(line), stamps.at(k) + " info quillon.app: text\n");
    }
}

void tst_LastingLog::defaultDirectoryFollowsXdgStateHome_data()
{
    QTest::addColumn<QString>("state"); // null: unset
    QTest::addColumn<QString>("directory");
    QTest::newRow("set") << "/srv/state"
                         << "/srv/state/quillon";
    QTest::newRow("set, trailing slash") << "/srv/state/"
                                         << "/srv/state/quillon";
    // A null string stands for an unset variable, the empty one in the next row for a variable set
    // to nothing; both must fall back to the home directory.
    QTest::newRow("unset") << QString() << "/home/operator/.local/state/quillon";
    QTest::newRow("empty") << ""
                           << "/home/operator/.local/state/quillon";
    // The XDG rules take only absolute paths, so a relative one counts as not set.
    QTest::newRow("relative, ignored") << "state"
                                       << "/home/operator/.local/state/quillon";
}

void tst_LastingLog::defaultDirectoryFollowsXdgStateHome()
{
    QFETCH(QString, state);
    QFETCH(QString, directory);
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    // qgetenv() gives an empty array for an unset variable and an empty one alike; this tells them
    // apart when the value is put back.
    const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/operator");
    if (state.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", state.toLocal8Bit());
    const QString found = LastingLog::defaultDirectory();
    // The environment is put back before the comparison, since a failed QCOMPARE returns at once
    // and would leave the changed values to later slots.
    qputenv("HOME", savedHome);
    if (hadState)
        qputenv("XDG_STATE_HOME", savedState);
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(found, directory);
}

void tst_LastingLog::capFollowsTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("value"); // null: unset
    QTest::addColumn<qint64>("cap");
    QTest::newRow("unset") << QByteArray() << LastingLog::FILE_CAP;
    QTest::newRow("bytes") << QByteArray("8589934592") << qint64(8589934592);
    QTest::newRow("one byte") << QByteArray("1") << qint64(1);
    QTest::newRow("empty") << QByteArray("") << LastingLog::FILE_CAP;
    QTest::newRow("zero") << QByteArray("0") << LastingLog::FILE_CAP;
    QTest::newRow("negative") << QByteArray("-5") << LastingLog::FILE_CAP;
    QTest::newRow("plus sign") << QByteArray("+5") << LastingLog::FILE_CAP;
    QTest::newRow("blank before") << QByteArray(" 5") << LastingLog::FILE_CAP;
    QTest::newRow("unit") << QByteArray("5k") << LastingLog::FILE_CAP;
    QTest::newRow("too large") << QByteArray("99999999999999999999") << LastingLog::FILE_CAP;
}

void tst_LastingLog::capFollowsTheEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, cap);
    const QByteArray saved = qgetenv(LastingLog::CAP_VARIABLE);
    const bool had = qEnvironmentVariableIsSet(LastingLog::CAP_VARIABLE);
    if (value.isNull())
        qunsetenv(LastingLog::CAP_VARIABLE);
    else
        qputenv(LastingLog::CAP_VARIABLE, value);
    const qint64 found = LastingLog::CapFromEnvironment();
    // The server's own cap from its settings, when the environment names none.
    const qint64 serverFound = LastingLog::CapFromEnvironment(7);
    if (had)
        qputenv(LastingLog::CAP_VARIABLE, saved);
    else
        qunsetenv(LastingLog::CAP_VARIABLE);
    QCOMPARE(found, cap);
    QCOMPARE(serverFound, cap == LastingLog::FILE_CAP ? qint64(7) : cap);
}

int main(int argc, char* argv[])
{
    // The children are told apart before an application object exists, as they make their own and
    // a process may have only one. Three arguments mean that argv[2], the directory, is there.
    if (argc == 3 && qstrcmp(argv[1], CHILD_ARGUMENT) == 0)
        return RunChild(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], JOURNAL_CHILD_ARGUMENT) == 0)
        return RunJournalChild(argc, argv);
    // Needed by the event loops of the turn tests, by QProcess and for the path under which the
    // children are started.
    QCoreApplication app(argc, argv);
    tst_LastingLog test;
    // Becomes the exit code, which is not 0 when a test has failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lastinglog.moc"
