#include "logcapture.h"
#include "server/historystore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const char* CATEGORY = "quillon.server.history";
constexpr int SEVERAL_TRIES = 300; // milliseconds: six retries 50 ms apart

HistoryLocation FileIn(const QTemporaryDir& dir, const QString& name = QStringLiteral("h.sqlite"))
{
    HistoryLocation where;
    where.path = dir.filePath(name);
    return where;
}

// Rows of the fixtures are a day old, well inside the days a store keeps.
const qint64 BASE = QDateTime::currentMSecsSinceEpoch() - 24LL * 3600 * 1000;

// A command sent at BASE + sentMs.
HistoryCommand Command(qint64 sentMs, const QString& terminal, int unit, const QString& outcome)
{
    HistoryCommand c;
    c.sent = QDateTime::fromMSecsSinceEpoch(BASE + sentMs);
    c.origin = QStringLiteral("窗口（op）");
    c.terminal = terminal;
    c.address = QStringLiteral("127.0.0.1");
    c.unit = unit;
    c.unitName = QStringLiteral("报警器%1").arg(unit);
    c.mode = 5;
    c.outcome = outcome;
    return c;
}

// A second connection of the test's own to the same file, to look and to hold locks.
class Peer
{
public:
    explicit Peer(const QString& path) : m_name(QStringLiteral("peer-") + path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        db.open();
    }
    ~Peer()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql);
    }
    qint64 count(const QString& table)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

private:
    QString m_name;
};

// Root passes file modes by its capabilities: they are dropped from this thread's effective set
// for a while, so that a read-only file is read-only here too.
class WithoutFileRights
{
public:
    WithoutFileRights()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        const quint32 mask =
            (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        dropped[0].effective &= ~mask;
        m_ok = syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~WithoutFileRights()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

enum class Fault
{
    NoDirectory,
    ReadOnly,
    Corrupt,
    Locked,
    Full,
};
} // namespace
Q_DECLARE_METATYPE(Fault)

class tst_HistoryStore : public QObject
{
    Q_OBJECT
private slots:
    void commandRowIsCompletedByItsOutcome_data();
    void commandRowIsCompletedByItsOutcome();
    void writesWaitForTheEndOfTheTurnInOneTransaction();
    void filtersAndPagesNewestFirst_data();
    void filtersAndPagesNewestFirst();
    void eventsAreKeptBesideCommands();
    void faultWarnsOnceKeepsRowsAndRecovers_data();
    void faultWarnsOnceKeepsRowsAndRecovers();
    void shortLockOfAnotherWriterIsNoFault();
    void rowsLeftAtTheEndAreWarnedAbout();
    void readerSeesWhatTheWriterCommitted();
    void readerOfAMissingStoreSaysSo();
    void readerOfAClosedStoreMakesNoFiles();
    void pruningRemovesOldRowsInSmallBatches();
    void sizeBoundWarnsBeforeAndPrunesTheOldest();
    void locationParse_data();
    void locationParse();
};

void tst_HistoryStore::commandRowIsCompletedByItsOutcome_data()
{
    QTest::addColumn<bool>("sameTurn");
    QTest::newRow("settled in a later turn") << false;
    QTest::newRow("settled in the turn it was sent") << true;
}

void tst_HistoryStore::commandRowIsCompletedByItsOutcome()
{
    QFETCH(bool, sameTurn);
    QTemporaryDir dir;
    HistoryStore store(FileIn(dir));
    QVERIFY(store.open());
    const QDateTime sent = QDateTime::currentDateTime();
    const QString key = store.addCommand(
        Command(sent.toMSecsSinceEpoch() - BASE, QStringLiteral("t1"), 2, HistoryOutcome::PENDING));
    if (!sameTurn) {
        QVERIFY(store.flush());
        const auto waiting = store.commands({});
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0].outcome, HistoryOutcome::PENDING);
        QVERIFY(!waiting[0].settled.isValid());
    }
    const QDateTime settled = sent.addMSecs(120);
    store.settleCommand(key, settled, HistoryOutcome::NO_ANSWER, QStringLiteral("报警器未应答"));
    const auto rows = store.commands({});
    QCOMPARE(rows.size(), 1);
    const HistoryCommand& row = rows[0];
    QCOMPARE(row.sent.toMSecsSinceEpoch(), sent.toMSecsSinceEpoch());
    QCOMPARE(row.settled.toMSecsSinceEpoch(), settled.toMSecsSinceEpoch());
    QCOMPARE(row.outcome, HistoryOutcome::NO_ANSWER);
    QCOMPARE(row.detail, QStringLiteral("报警器未应答"));
    QCOMPARE(row.origin, QStringLiteral("窗口（op）"));
    QCOMPARE(row.terminal, QStringLiteral("t1"));
    QCOMPARE(row.unit, 2);
    QCOMPARE(row.unitName, QStringLiteral("报警器2"));
    QCOMPARE(row.mode, 5);
    Peer peer(store.location().path);
    QCOMPARE(peer.count(QStringLiteral("command_history")), 1);
}

void tst_HistoryStore::writesWaitForTheEndOfTheTurnInOneTransaction()
{
    QTemporaryDir dir;
    HistoryStore store(FileIn(dir));
    QVERIFY(store.open());
    QSignalSpy written(&store, &HistoryStore::written);
    Peer peer(store.location().path);
    QCOMPARE(peer.count(QStringLiteral("command_history")), 0);
    for (int i = 0; i < 50; ++i)
        store.addCommand(Command(1000 + i, QStringLiteral("t"), 1, HistoryOutcome::PENDING));
    // Nothing is written while the turn that added the rows goes on.
    QCOMPARE(peer.count(QStringLiteral("command_history")), 0);
    QCOMPARE(store.waiting(), 50);
    // A loop that waits writes them before it waits, long before the store's longest wait.
    QEventLoop loop;
    QTimer::singleShot(HistoryStore::LONGEST_WAIT / 5, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(peer.count(QStringLiteral("command_history")), 50);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][0].toInt(), 50);
    QCOMPARE(store.waiting(), 0);
    // The store is in WAL mode.
    QSqlQuery mode(QSqlDatabase::database(QStringLiteral("peer-") + store.location().path));
    QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
}

void tst_HistoryStore::filtersAndPagesNewestFirst_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<qint64>("since");
    QTest::addColumn<qint64>("until");
    QTest::addColumn<int>("pageSize");
    // The fixture: 60 commands at 1 s steps, three sent in each second from 20 s on (ties),
    // terminals a/b alternating, units 1..4, every fifth no answer.
    QTest::newRow("all, pages of 7") << QString() << 0 << QString() << qint64(0) << qint64(0) << 7;
    QTest::newRow("all, one page") << QString() << 0 << QString() << qint64(0) << qint64(0) << 500;
    QTest::newRow("terminal") << QStringLiteral("b") << 0 << QString() << qint64(0) << qint64(0)
                              << 4;
    QTest::newRow("unit") << QString() << 3 << QString() << qint64(0) << qint64(0) << 2;
    QTest::newRow("outcome") << QString() << 0 << HistoryOutcome::NO_ANSWER << qint64(0)
                             << qint64(0) << 3;
    QTest::newRow("time range with ties at both ends")
        << QString() << 0 << QString() << qint64(25000) << qint64(30000) << 4;
    QTest::newRow("all filters") << QStringLiteral("a") << 1 << HistoryOutcome::CONFIRMED
                                 << qint64(3000) << qint64(50000) << 1;
}

void tst_HistoryStore::filtersAndPagesNewestFirst()
{
    QFETCH(QString, terminal);
    QFETCH(int, unit);
    QFETCH(QString, outcome);
    QFETCH(qint64, since);
    QFETCH(qint64, until);
    QFETCH(int, pageSize);
    QTemporaryDir dir;
    HistoryStore store(FileIn(dir));
    QVERIFY(store.open());
    QList<HistoryCommand> all;
    for (int i = 0; i < 60; ++i) {
        const qint64 ms = i < 20 ? 1000 * (i + 1) : 21000 + 1000 * ((i - 20) / 3);
        HistoryCommand c =
            Command(ms, i % 2 ? QStringLiteral("b") : QStringLiteral("a"), 1 + i % 4,
                    i % 5 == 0 ? HistoryOutcome::NO_ANSWER : HistoryOutcome::CONFIRMED);
        c.detail = QString::number(i);
        store.addCommand(c);
        all << c;
    }
    QVERIFY(store.flush());
    QStringList expected; // details, newest first; among equal times the later written first
    for (int i = int(all.size()) - 1; i >= 0; --i) {
        const HistoryCommand& c = all[i];
        const qint64 ms = c.sent.toMSecsSinceEpoch() - BASE;
        if ((!terminal.isEmpty() && c.terminal != terminal) || (unit && c.unit != unit) ||
            (!outcome.isEmpty() && c.outcome != outcome) || (since && ms < since) ||
            (until && ms > until))
            continue;
        expected << c.detail;
    }
    QVERIFY(!expected.isEmpty());
    HistoryFilter filter;
    filter.terminal = terminal;
    filter.unit = unit;
    filter.outcome = outcome;
    if (since)
        filter.since = QDateTime::fromMSecsSinceEpoch(BASE + since);
    if (until)
        filter.until = QDateTime::fromMSecsSinceEpoch(BASE + until);
    filter.limit = pageSize;
    QStringList seen;
    for (int page = 0; page < 100; ++page) {
        const QList<HistoryCommand> rows = store.commands(filter);
        QVERIFY(rows.size() <= pageSize);
        for (const HistoryCommand& row : rows)
            seen << row.detail;
        if (rows.size() < pageSize)
            break;
        filter.beforeSent = rows.last().sent.toMSecsSinceEpoch();
        filter.beforeId = rows.last().id;
    }
    QCOMPARE(seen, expected);
}

void tst_HistoryStore::eventsAreKeptBesideCommands()
{
    QTemporaryDir dir;
    HistoryStore store(FileIn(dir));
    QVERIFY(store.open());
    const QDateTime now = QDateTime::currentDateTime();
    HistoryEvent started{0, now, HistoryEventKind::SERVER_STARTED, {}, {}, 0, {}};
    HistoryEvent health{0,
                        now.addSecs(1),
                        HistoryEventKind::UNIT_HEALTH,
                        QStringLiteral("t"),
                        QStringLiteral("127.0.0.1"),
                        3,
                        QStringLiteral("串口断开")};
    store.addEvent(started);
    store.addEvent(health);
    const QList<HistoryEvent> events = store.events({}, {}, 10);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].kind, HistoryEventKind::UNIT_HEALTH);
    QCOMPARE(events[0].unit, 3);
    QCOMPARE(events[0].text, QStringLiteral("串口断开"));
    QCOMPARE(events[1].kind, HistoryEventKind::SERVER_STARTED);
    QVERIFY(store.commands({}).isEmpty());
}

void tst_HistoryStore::faultWarnsOnceKeepsRowsAndRecovers_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no directory") << Fault::NoDirectory << QStringLiteral("cannot be made");
    QTest::newRow("read-only") << Fault::ReadOnly << QStringLiteral("readonly");
    QTest::newRow("corrupt") << Fault::Corrupt << QStringLiteral("not a database");
    QTest::newRow("locked") << Fault::Locked << QStringLiteral("locked");
    QTest::newRow("full") << Fault::Full << QStringLiteral("full");
}

void tst_HistoryStore::faultWarnsOnceKeepsRowsAndRecovers()
{
    QFETCH(Fault, fault);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store/h.sqlite"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("store"))));
    HistoryLocation where;
    where.path = path;
    HistoryStore::Options options;
    options.retryWait = 50;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<WithoutFileRights> rights;
    int before = 0; // rows already in the store when the fault starts
    switch (fault) {
    case Fault::NoDirectory:
        QVERIFY(QDir(dir.filePath(QStringLiteral("store"))).removeRecursively());
        QVERIFY(QFile(dir.filePath(QStringLiteral("store"))).open(QIODevice::WriteOnly));
        break;
    case Fault::ReadOnly: {
        HistoryStore first(where);
        QVERIFY(first.open());
        first.addCommand(Command(1, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
        QVERIFY(first.flush());
        before = 1;
        break;
    }
    case Fault::Corrupt: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        break;
    }
    case Fault::Locked:
    case Fault::Full: {
        HistoryStore first(where);
        QVERIFY(first.open());
        before = fault == Fault::Full ? 400 : 1;
        for (int i = 0; i < before; ++i)
            first.addCommand(Command(1 + i, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
        QVERIFY(first.flush());
        peer = std::make_unique<Peer>(path);
        if (fault == Fault::Locked) {
            QVERIFY(peer->exec(QStringLiteral("BEGIN IMMEDIATE")));
        } else {
            QSqlQuery pages(QSqlDatabase::database(QStringLiteral("peer-") + path));
            QVERIFY(pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next());
            options.maxPageCount = pages.value(0).toInt();
        }
        break;
    }
    }
    if (fault == Fault::ReadOnly) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("store")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        rights = std::make_unique<WithoutFileRights>();
    }

    LogCapture log(CATEGORY);
    constexpr int ROWS = 300;
    HistoryStore store(where, options);
    store.open();
    // Rows come while the store fails; a full one fails at its first batch.
    for (int i = 0; i < ROWS; ++i) {
        const QString key =
            store.addCommand(Command(100000 + i, QStringLiteral("t"), 2, HistoryOutcome::PENDING));
        store.settleCommand(key, QDateTime::currentDateTime(), HistoryOutcome::CONFIRMED, {});
    }
    QTRY_VERIFY(store.isFailing());
    // Several tries, which the store makes on its own timer without a word.
    QTest::qWait(SEVERAL_TRIES);
    QVERIFY(store.isFailing());
    QCOMPARE(store.waiting(), ROWS);
    const QStringList warnings = log.at(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(cause, Qt::CaseInsensitive), qPrintable(warnings[0]));
    QVERIFY2(warnings[0].contains(path) || fault == Fault::NoDirectory, qPrintable(warnings[0]));

    // The cause goes away.
    switch (fault) {
    case Fault::NoDirectory:
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("store"))));
        break;
    case Fault::ReadOnly:
        rights.reset();
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("store")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        break;
    case Fault::Corrupt:
        // The technician moves the broken file aside.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".broken")));
        break;
    case Fault::Locked:
        QVERIFY(peer->exec(QStringLiteral("ROLLBACK")));
        break;
    case Fault::Full:
        QVERIFY(peer->exec(QStringLiteral("DELETE FROM command_history")));
        before = 0;
        break;
    }
    QTRY_VERIFY(!store.isFailing());
    QTRY_COMPARE(store.waiting(), 0);
    QCOMPARE(log.at(QtWarningMsg).size(), 1);
    const QStringList infos = log.at(QtInfoMsg);
    QCOMPARE(infos.size(), 1);
    QVERIFY2(infos[0].contains(QStringLiteral("written again, 300 rows")), qPrintable(infos[0]));
    HistoryFilter everything;
    everything.limit = 1000;
    const QList<HistoryCommand> rows = store.commands(everything);
    QCOMPARE(rows.size(), before + ROWS);
    QCOMPARE(rows[0].outcome, HistoryOutcome::CONFIRMED);
}

void tst_HistoryStore::shortLockOfAnotherWriterIsNoFault()
{
    // Servers sharing one file: each holds it a moment per turn.
    QTemporaryDir dir;
    HistoryStore store(FileIn(dir));
    QVERIFY(store.open());
    Peer other(store.location().path);
    LogCapture log(CATEGORY);
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    store.addCommand(Command(1, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
    QVERIFY(!store.flush());
    // Its tries go on quietly for a while, a clock of its own with nothing to wait for.
    QTest::qWait(HistoryStore::BUSY_WARN_AFTER / 4);
    QCOMPARE(store.waiting(), 1);
    QVERIFY(other.exec(QStringLiteral("COMMIT")));
    QTRY_COMPARE(store.waiting(), 0);
    QVERIFY(!store.isFailing());
    QVERIFY(log.at(QtWarningMsg).isEmpty());
    QCOMPARE(other.count(QStringLiteral("command_history")), 1);
}

void tst_HistoryStore::rowsLeftAtTheEndAreWarnedAbout()
{
    QTemporaryDir dir;
    QVERIFY(QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
    HistoryLocation where;
    where.path = dir.filePath(QStringLiteral("file/h.sqlite")); // a directory that is a file
    LogCapture log(CATEGORY);
    {
        HistoryStore store(where);
        QVERIFY(!store.open());
        for (int i = 0; i < 3; ++i)
            store.addCommand(Command(i, QStringLiteral("t"), 1, HistoryOutcome::PENDING));
    }
    const QStringList warnings = log.at(QtWarningMsg);
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(warnings[1], QStringLiteral("history store ") + where.path +
                              QStringLiteral(": 3 rows that waited could not be written before "
                                             "the end"));
}

void tst_HistoryStore::readerSeesWhatTheWriterCommitted()
{
    QTemporaryDir dir;
    HistoryStore writer(FileIn(dir));
    QVERIFY(writer.open());
    writer.addCommand(Command(5000, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
    QVERIFY(writer.flush());
    HistoryStore::Options options;
    options.readOnly = true;
    HistoryStore reader(FileIn(dir), options);
    QVERIFY2(reader.open(), qPrintable(reader.lastError()));
    QCOMPARE(reader.commands({}).size(), 1);
    // The writer goes on while the reader is open; the reader writes nothing itself.
    writer.addCommand(Command(6000, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
    QVERIFY(writer.flush());
    QCOMPARE(reader.commands({}).size(), 2);
    reader.addEvent({0, QDateTime::currentDateTime(), HistoryEventKind::ALERT, {}, {}, 0, {}});
    QVERIFY(!reader.flush());
    QVERIFY(writer.events({}, {}, 10).isEmpty());
}

void tst_HistoryStore::readerOfAMissingStoreSaysSo()
{
    QTemporaryDir dir;
    HistoryStore::Options options;
    options.readOnly = true;
    LogCapture log(CATEGORY);
    HistoryStore reader(FileIn(dir), options);
    QVERIFY(!reader.open());
    QCOMPARE(reader.lastError(), QStringLiteral("no history store at ") + dir.filePath("h.sqlite"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("h.sqlite"))));
    QVERIFY(log.at(QtWarningMsg).isEmpty()); // the reader's caller says it
}

void tst_HistoryStore::readerOfAClosedStoreMakesNoFiles()
{
    // Root reading the service's store while the service is stopped must leave no files of
    // root's that the service could not write.
    QTemporaryDir dir;
    {
        HistoryStore writer(FileIn(dir));
        QVERIFY(writer.open());
        writer.addCommand(Command(5000, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
        QVERIFY(writer.flush());
    }
    const QString path = dir.filePath(QStringLiteral("h.sqlite"));
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    HistoryStore::Options options;
    options.readOnly = true;
    {
        HistoryStore reader(FileIn(dir), options);
        QVERIFY2(reader.open(), qPrintable(reader.lastError()));
        QCOMPARE(reader.commands({}).size(), 1);
    }
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
}

void tst_HistoryStore::pruningRemovesOldRowsInSmallBatches()
{
    QTemporaryDir dir;
    HistoryStore::Options options;
    options.days = 30;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    {
        HistoryStore filler(FileIn(dir));
        QVERIFY(filler.open());
        QTRY_VERIFY(!filler.isPruning());
        for (int i = 0; i < 1200; ++i)
            filler.addCommand(Command(now - BASE - 40 * day + i, QStringLiteral("old"), 1,
                                      HistoryOutcome::CONFIRMED));
        for (int i = 0; i < 10; ++i) {
            filler.addCommand(Command(now - BASE - 29 * day + i, QStringLiteral("new"), 1,
                                      HistoryOutcome::CONFIRMED));
            filler.addEvent({0,
                             QDateTime::fromMSecsSinceEpoch(now - 31 * day),
                             HistoryEventKind::ALERT,
                             {},
                             {},
                             0,
                             {}});
        }
        QVERIFY(filler.flush());
    }
    HistoryStore store(FileIn(dir), options);
    QSignalSpy pruned(&store, &HistoryStore::pruned);
    QVERIFY(store.open());
    QVERIFY(store.isPruning());
    QVERIFY(pruned.isEmpty()); // nothing is removed in the call that opens
    QTRY_VERIFY(!store.isPruning());
    HistoryFilter everything;
    everything.limit = 5000;
    const QList<HistoryCommand> left = store.commands(everything);
    QCOMPARE(left.size(), 10);
    for (const HistoryCommand& row : left)
        QCOMPARE(row.terminal, QStringLiteral("new"));
    QVERIFY(store.events({}, {}, 100).isEmpty());
    int total = 0;
    for (const auto& batch : pruned) {
        QVERIFY(batch[0].toInt() <= 2 * HistoryStore::PRUNE_BATCH);
        total += batch[0].toInt();
    }
    QCOMPARE(total, 1210);
    QVERIFY(pruned.size() >= 3);
}

void tst_HistoryStore::sizeBoundWarnsBeforeAndPrunesTheOldest()
{
    QTemporaryDir dir;
    qint64 used = 0;
    {
        HistoryStore filler(FileIn(dir));
        QVERIFY(filler.open());
        for (int i = 0; i < 3000; ++i)
            filler.addCommand(Command(1000 + i, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
        QVERIFY(filler.flush());
        used = filler.usedBytes();
    }
    QVERIFY(used > 0);
    HistoryStore::Options options;
    options.days = 1000000;             // no row is old enough
    options.maxBytes = used * 100 / 95; // above 90 %: warned, not yet pruned
    LogCapture log(CATEGORY);
    {
        HistoryStore store(FileIn(dir), options);
        QVERIFY(store.open());
        for (int i = 0; i < HistoryStore::SIZE_CHECK_EVERY; ++i)
            store.addCommand(Command(10000 + i, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
        QVERIFY(store.flush());
        QTRY_VERIFY(!store.isPruning());
    }
    QStringList warnings = log.at(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QStringLiteral("MaxMegabytes")), qPrintable(warnings[0]));

    options.maxBytes = used / 2; // beyond the bound: the oldest rows go
    HistoryStore store(FileIn(dir), options);
    QVERIFY(store.open());
    for (int i = 0; i < HistoryStore::SIZE_CHECK_EVERY; ++i)
        store.addCommand(Command(20000 + i, QStringLiteral("t"), 1, HistoryOutcome::CONFIRMED));
    QVERIFY(store.flush());
    QVERIFY(store.isPruning());
    QTRY_VERIFY_WITH_TIMEOUT(!store.isPruning(), 20000);
    QVERIFY(store.usedBytes() < options.maxBytes);
    HistoryFilter everything;
    everything.limit = 10000;
    const QList<HistoryCommand> left = store.commands(everything);
    QVERIFY(!left.isEmpty());
    QCOMPARE(left.first().sent.toMSecsSinceEpoch(),
             BASE + 20000 + HistoryStore::SIZE_CHECK_EVERY - 1);
    QVERIFY(left.last().sent.toMSecsSinceEpoch() > BASE + 1000); // the oldest went first
}

void tst_HistoryStore::locationParse_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("described");
    QTest::newRow("default") << QString() << true << HistoryLocation::DefaultPath();
    QTest::newRow("absolute") << QStringLiteral("/var/x/h.db") << true
                              << QStringLiteral("/var/x/h.db");
    QTest::newRow("relative to the file")
        << QStringLiteral("h.db") << true << QStringLiteral("/etc/q/h.db");
    QTest::newRow("sqlite scheme")
        << QStringLiteral("sqlite:/tmp/a/../h.db") << true << QStringLiteral("/tmp/h.db");
    QTest::newRow("postgresql") << QStringLiteral("postgresql://quillon@db.site:5433/history")
                                << true
                                << QStringLiteral("postgresql://quillon@db.site:5433/history");
    QTest::newRow("postgresql default port") << QStringLiteral("postgresql://q@127.0.0.1/h") << true
                                             << QStringLiteral("postgresql://q@127.0.0.1:5432/h");
    QTest::newRow("postgresql unix socket")
        << QStringLiteral("postgresql://q@/h?host=/run/postgresql") << true
        << QStringLiteral("postgresql://q@/run/postgresql:5432/h");
    QTest::newRow("password in the url")
        << QStringLiteral("postgresql://q:secret@h/db") << false << QString();
    QTest::newRow("no user") << QStringLiteral("postgresql://h/db") << false << QString();
    QTest::newRow("no database") << QStringLiteral("postgresql://q@h/") << false << QString();
    QTest::newRow("other scheme") << QStringLiteral("mysql://q@h/db") << false << QString();
    QTest::newRow("empty sqlite path") << QStringLiteral("sqlite:") << false << QString();
}

void tst_HistoryStore::locationParse()
{
    QFETCH(QString, setting);
    QFETCH(bool, valid);
    QFETCH(QString, described);
    QString error;
    const std::optional<HistoryLocation> where =
        HistoryLocation::Parse(setting, QStringLiteral("/etc/q"), &error);
    QCOMPARE(bool(where), valid);
    if (!valid) {
        QVERIFY2(error.contains(setting), qPrintable(error));
        return;
    }
    QCOMPARE(where->describe(), described);
    QVERIFY(where->password.isEmpty());
}

QTEST_GUILESS_MAIN(tst_HistoryStore)
#include "tst_historystore.moc"
