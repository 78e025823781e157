#include "logcapture.h"
#include "programrun.h"
#include "server/historystore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr int TOOL_WAIT = 60000;   // milliseconds for initdb, pg_ctl and createdb
constexpr int SEVERAL_TRIES = 500; // milliseconds: five retries 100 ms apart
const QString USER = QStringLiteral("quillon");
const QString PASSWORD = QStringLiteral("pg secret");
const QString DATABASE = QStringLiteral("history");
const qint64 BASE = QDateTime::currentMSecsSinceEpoch() - 24LL * 3600 * 1000;

// A PostgreSQL server of the test's own: a cluster made by initdb in a temporary directory,
// listening on a free loopback port, with a password login; stopped and removed at the end.
// Root may not run it: then it runs as the postgres user Debian's package makes.
class TestPostgres
{
public:
    ~TestPostgres()
    {
        if (m_started)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"),
                                           QStringLiteral("immediate"), QStringLiteral("stop")});
    }
    // Empty when it runs, else why it cannot.
    QString start(bool* skip)
    {
        *skip = true;
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& version : versions)
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(version)))
                m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(version);
        if (m_bin.isEmpty())
            return QStringLiteral("no PostgreSQL server here (Debian's postgresql package)");
        if (geteuid() == 0) {
            const passwd* postgres = getpwnam("postgres");
            if (!postgres)
                return QStringLiteral("running as root, and no postgres user to run it as");
            m_runAs = QStringLiteral("postgres");
            if (chown(QFile::encodeName(m_dir.path()).constData(), postgres->pw_uid,
                      postgres->pw_gid) != 0)
                return QStringLiteral("the temporary directory cannot be given to postgres");
        }
        *skip = false;
        QFile pw(m_dir.filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(PASSWORD.toUtf8() + '\n') < 0)
            return QStringLiteral("password file not written");
        pw.close();
        QFile::setPermissions(pw.fileName(), QFile::ReadOwner | QFile::ReadOther);
        // Below the ephemeral range: no client's connection can take it meanwhile.
        m_port = FreeLoopbackPort();
        if (m_port == 0)
            return QStringLiteral("no free port");
        QString error;
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data(), QStringLiteral("-U"), USER,
                  QStringLiteral("--pwfile=") + pw.fileName(),
                  QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-locale")},
                 &error))
            return error;
        if (!run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), data(), QStringLiteral("-l"),
                  m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-o"),
                  QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2")
                      .arg(m_port)
                      .arg(m_dir.path()),
                  QStringLiteral("start")},
                 &error))
            return error;
        m_started = true;
        if (!run(QStringLiteral("createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                  QString::number(m_port), QStringLiteral("-U"), USER, DATABASE},
                 &error))
            return error;
        return {};
    }
    HistoryLocation location() const
    {
        QString error;
        HistoryLocation where = *HistoryLocation::Parse(
            QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(USER).arg(m_port).arg(DATABASE),
            QString(), &error);
        where.password = PASSWORD;
        return where;
    }
    void stopNow()
    {
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"),
             QStringLiteral("-w"), QStringLiteral("stop")});
    }
    bool startAgain()
    {
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-l"),
                    m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                    QStringLiteral("-o"),
                    QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2")
                        .arg(m_port)
                        .arg(m_dir.path()),
                    QStringLiteral("start")});
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    bool run(const QString& tool, const QStringList& arguments, QString* error = nullptr) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), PASSWORD);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_dir.path());
        const QString program = m_bin + tool;
        if (m_runAs.isEmpty())
            process.start(program, arguments);
        else
            process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), m_runAs,
                                                                 QStringLiteral("--"), program} +
                                                         arguments);
        const bool ok = process.waitForFinished(TOOL_WAIT) &&
                        process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!ok && error)
            *error = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return ok;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_runAs;
    quint16 m_port = 0;
    bool m_started = false;
};

HistoryCommand Command(int i)
{
    HistoryCommand c;
    // Three in each second from the tenth on: ties in the sent time.
    c.sent = QDateTime::fromMSecsSinceEpoch(BASE + (i < 10 ? 1000 * i : 10000 + 1000 * (i / 3)));
    c.origin = i % 4 ? QStringLiteral("窗口（op）") : QStringLiteral("MQTT quillon/s/set");
    c.terminal = i % 2 ? QStringLiteral("终端乙") : QStringLiteral("a");
    c.address = QStringLiteral("127.0.0.1");
    c.unit = 1 + i % 3;
    c.unitName = QStringLiteral("报警器%1").arg(c.unit);
    c.mode = i % 6;
    c.outcome = i % 5 ? HistoryOutcome::CONFIRMED : HistoryOutcome::WRONG_ANSWER;
    c.detail = QString::number(i);
    return c;
}

QStringList Pages(HistoryStore& store, HistoryFilter filter)
{
    QStringList seen;
    filter.limit = 4;
    for (int page = 0; page < 100; ++page) {
        const QList<HistoryCommand> rows = store.commands(filter);
        for (const HistoryCommand& row : rows)
            seen << row.detail + QLatin1Char('/') + row.terminal + QLatin1Char('/') + row.origin +
                        QLatin1Char('/') + row.outcome;
        if (rows.size() < filter.limit)
            break;
        filter.beforeSent = rows.last().sent.toMSecsSinceEpoch();
        filter.beforeId = rows.last().id;
    }
    return seen;
}
} // namespace

// The history on a real PostgreSQL: the schema and the queries of SQLite, several servers
// writing one history, and a database that goes away and comes back.
class tst_HistoryPostgres : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bothEnginesAnswerTheSameQueries_data();
    void bothEnginesAnswerTheSameQueries();
    void serversShareOneHistory();
    void lostDatabaseWarnsOnceAndCatchesUp();

private:
    std::unique_ptr<TestPostgres> m_postgres;
};

void tst_HistoryPostgres::initTestCase()
{
    m_postgres = std::make_unique<TestPostgres>();
    bool skip = false;
    const QString error = m_postgres->start(&skip);
    if (skip)
        QSKIP(qPrintable(QStringLiteral("PostgreSQL cannot be started: ") + error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_HistoryPostgres::bothEnginesAnswerTheSameQueries_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("sinceSeconds"); // -1: none
    QTest::newRow("all") << QString() << 0 << QString() << -1;
    QTest::newRow("terminal with a Chinese name")
        << QStringLiteral("终端乙") << 0 << QString() << -1;
    QTest::newRow("unit and outcome") << QString() << 2 << HistoryOutcome::WRONG_ANSWER << -1;
    QTest::newRow("since, on a tie") << QString() << 0 << QString() << 14;
}

void tst_HistoryPostgres::bothEnginesAnswerTheSameQueries()
{
    QFETCH(QString, terminal);
    QFETCH(int, unit);
    QFETCH(QString, outcome);
    QFETCH(int, sinceSeconds);
    QTemporaryDir dir;
    HistoryLocation file;
    file.path = dir.filePath(QStringLiteral("h.sqlite"));
    HistoryStore sqlite(file);
    HistoryStore postgres(m_postgres->location());
    QVERIFY2(sqlite.open(), qPrintable(sqlite.lastError()));
    QVERIFY2(postgres.open(), qPrintable(postgres.lastError()));
    // Each row of this run; the rows of other runs stay behind the filter on the origin's time.
    const QDateTime runStart = QDateTime::currentDateTime();
    Q_UNUSED(runStart)
    static int run = 0;
    const QString tag = QStringLiteral("run%1-").arg(++run);
    for (int i = 0; i < 40; ++i) {
        HistoryCommand c = Command(i);
        c.terminal = tag + c.terminal;
        const QString key = sqlite.addCommand(c);
        const QString pgKey = postgres.addCommand(c);
        if (i % 7 == 0) { // some settled later, by an update
            QVERIFY(sqlite.flush() && postgres.flush());
            sqlite.settleCommand(key, c.sent.addMSecs(30), HistoryOutcome::NO_ANSWER, {});
            postgres.settleCommand(pgKey, c.sent.addMSecs(30), HistoryOutcome::NO_ANSWER, {});
        }
    }
    QVERIFY(sqlite.flush() && postgres.flush());
    HistoryFilter filter;
    filter.terminal = terminal.isEmpty() ? QString() : tag + terminal;
    filter.unit = unit;
    filter.outcome = outcome;
    if (sinceSeconds >= 0)
        filter.since = QDateTime::fromMSecsSinceEpoch(BASE + 1000 * sinceSeconds);
    QStringList fromSqlite = Pages(sqlite, filter);
    QStringList fromPostgres = Pages(postgres, filter);
    if (terminal.isEmpty()) { // the other runs' rows are in the shared database too
        const auto ofThisRun = [&tag](const QString& row) { return row.contains(tag); };
        fromPostgres.erase(std::remove_if(fromPostgres.begin(), fromPostgres.end(),
                                          [&](const QString& r) { return !ofThisRun(r); }),
                           fromPostgres.end());
    }
    QVERIFY(!fromSqlite.isEmpty());
    QCOMPARE(fromPostgres, fromSqlite);
}

void tst_HistoryPostgres::serversShareOneHistory()
{
    HistoryStore::Options a;
    a.server = QStringLiteral("server-a");
    HistoryStore::Options b;
    b.server = QStringLiteral("server-b");
    HistoryStore first(m_postgres->location(), a);
    HistoryStore second(m_postgres->location(), b);
    QVERIFY(first.open() && second.open());
    HistoryCommand c = Command(5); // wrong answer
    c.terminal = QStringLiteral("shared");
    c.sent = QDateTime::currentDateTime();
    const QString k1 = first.addCommand(c);
    const QString k2 = second.addCommand(c);
    QVERIFY(k1 != k2); // each server's keys are its own
    QVERIFY(first.flush() && second.flush());
    second.settleCommand(k2, QDateTime::currentDateTime(), HistoryOutcome::CONFIRMED, {});
    QVERIFY(second.flush());
    HistoryFilter shared;
    shared.terminal = QStringLiteral("shared");
    const QList<HistoryCommand> rows = first.commands(shared);
    QCOMPARE(rows.size(), 2);
    QSet<QString> outcomes{rows[0].outcome, rows[1].outcome};
    QCOMPARE(outcomes, (QSet<QString>{HistoryOutcome::CONFIRMED, HistoryOutcome::WRONG_ANSWER}));
    const HistoryEvent event{
        0, QDateTime::currentDateTime(), HistoryEventKind::SERVER_STARTED, {}, {},
        0, QStringLiteral("b")};
    second.addEvent(event);
    QVERIFY(second.flush());
    QVERIFY(!first.events(event.when.addSecs(-1), {}, 10).isEmpty());
}

void tst_HistoryPostgres::lostDatabaseWarnsOnceAndCatchesUp()
{
    HistoryStore::Options options;
    options.retryWait = 100;
    HistoryStore store(m_postgres->location(), options);
    QVERIFY(store.open());
    LogCapture log("quillon.server.history");
    // Qt's driver says so when it lets go of its statements on the lost connection.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Unable to free statement")));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Unable to free statement")));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Unable to free statement")));
    m_postgres->stopNow();
    HistoryCommand c = Command(2);
    c.terminal = QStringLiteral("while down");
    c.sent = QDateTime::currentDateTime();
    for (int i = 0; i < 5; ++i)
        store.addCommand(c);
    QVERIFY(!store.flush());
    // Several tries, which the store makes on its own timer without a word.
    QTest::qWait(SEVERAL_TRIES);
    QCOMPARE(log.at(QtWarningMsg).size(), 1);
    QVERIFY(store.waiting() == 5);
    QVERIFY(m_postgres->startAgain());
    QTRY_VERIFY_WITH_TIMEOUT(!store.isFailing(), 20000);
    QTRY_COMPARE(store.waiting(), 0);
    QCOMPARE(log.at(QtWarningMsg).size(), 1);
    QCOMPARE(log.at(QtInfoMsg).size(), 1);
    HistoryFilter filter;
    filter.terminal = QStringLiteral("while down");
    QCOMPARE(store.commands(filter).size(), 5);
}

QTEST_GUILESS_MAIN(tst_HistoryPostgres)
#include "tst_historypostgres.moc"
