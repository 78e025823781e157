#include "server/historystore.h"

#include "logcategories.h"
#include "server/servertexts.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>

namespace {
const QString SQLITE_DRIVER = QStringLiteral("QSQLITE");
const QString POSTGRES_DRIVER = QStringLiteral("QPSQL");
constexpr qint64 DAY = 24LL * 3600 * 1000; // milliseconds

// Only the row number differs between the engines; every query is the same on both.
QStringList SchemaStatements(HistoryLocation::Engine engine)
{
    const QString id = engine == HistoryLocation::Engine::Sqlite
                           ? QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")
                           : QStringLiteral("id BIGSERIAL PRIMARY KEY");
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS command_history (%1, "
                       "command_key TEXT NOT NULL UNIQUE, server TEXT NOT NULL, "
                       "sent_ms BIGINT NOT NULL, origin TEXT NOT NULL, terminal TEXT NOT NULL, "
                       "address TEXT NOT NULL, unit INTEGER NOT NULL, unit_name TEXT NOT NULL, "
                       "mode INTEGER NOT NULL, settled_ms BIGINT NOT NULL DEFAULT 0, "
                       "outcome TEXT NOT NULL, detail TEXT NOT NULL DEFAULT '')")
            .arg(id),
        QStringLiteral("CREATE TABLE IF NOT EXISTS event_history (%1, server TEXT NOT NULL, "
                       "time_ms BIGINT NOT NULL, kind TEXT NOT NULL, terminal TEXT NOT NULL, "
                       "address TEXT NOT NULL, unit INTEGER NOT NULL, text TEXT NOT NULL)")
            .arg(id),
        // Newest first with any one filter walks an index in its order: no sort of the matches.
        QStringLiteral("CREATE INDEX IF NOT EXISTS command_history_sent "
                       "ON command_history (sent_ms, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS command_history_terminal "
                       "ON command_history (terminal, sent_ms, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS command_history_unit "
                       "ON command_history (unit, sent_ms, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS command_history_outcome "
                       "ON command_history (outcome, sent_ms, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS event_history_time "
                       "ON event_history (time_ms, id)"),
    };
}

qint64 Ms(const QDateTime& moment)
{
    return moment.isValid() ? moment.toMSecsSinceEpoch() : 0;
}

QDateTime Moment(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

// SQLite's BUSY and LOCKED, extended codes included: another writer holds the file a moment.
bool IsBusy(const HistoryLocation& where, const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    return where.engine == HistoryLocation::Engine::Sqlite && (code == 5 || code == 6);
}

// A null text would be bound as NULL.
QString Text(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString Cause(const QSqlError& error)
{
    // One line for the log: the drivers give several.
    const QString text = error.text().simplified();
    return text.isEmpty() ? ServerTexts::HISTORY_UNKNOWN_ERROR_DETAIL : text;
}
} // namespace

HistoryStore::HistoryStore(HistoryLocation where, QObject* parent)
    : HistoryStore(std::move(where), Options{}, parent)
{
}

HistoryStore::HistoryStore(HistoryLocation where, Options options, QObject* parent)
    : QObject(parent), m_where(std::move(where)), m_options(std::move(options))
{
    if (m_options.server.isEmpty())
        m_options.server = QSysInfo::machineHostName();
    const quint64 random = QRandomGenerator::system()->generate64();
    m_runKey = QString::number(random, 36);
    m_connectionName =
        QStringLiteral("quillon-history-%1-%2").arg(m_runKey).arg(quintptr(this), 0, 16);
    m_longestWait.setSingleShot(true);
    m_longestWait.setInterval(LONGEST_WAIT);
    connect(&m_longestWait, &QTimer::timeout, this, &HistoryStore::flush);
    m_checkpoint.setSingleShot(true);
    m_checkpoint.setInterval(CHECKPOINT_QUIET);
    connect(&m_checkpoint, &QTimer::timeout, this, &HistoryStore::checkpoint);
    m_busyRetry.setSingleShot(true);
    m_busyRetry.setInterval(BUSY_RETRY);
    connect(&m_busyRetry, &QTimer::timeout, this, &HistoryStore::flush);
    m_retry.setSingleShot(true);
    m_retry.setInterval(m_options.retryWait);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_open && !openDatabase())
            return;
        // Failing ends with the first batch written again, or at once when none waits.
        if (m_ops.empty())
            recovered();
        else
            flush();
    });
    m_pruneTimer.setInterval(PRUNE_INTERVAL);
    connect(&m_pruneTimer, &QTimer::timeout, this, &HistoryStore::pruneSoon);
}

HistoryStore::~HistoryStore()
{
    if (m_open && !m_options.readOnly)
        flush();
    if (!m_options.readOnly && !m_ops.empty())
        qCWarning(lcServerHistory).noquote()
            << ServerTexts::HistoryLostAtEndDetail(m_where.describe(), qint64(m_ops.size()));
    closeDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool HistoryStore::open()
{
    if (m_open)
        return true;
    if (openDatabase()) {
        if (!m_options.readOnly) {
            m_pruneTimer.start();
            pruneSoon();
        }
        return true;
    }
    return false;
}

bool HistoryStore::openDatabase()
{
    const bool sqlite = m_where.engine == HistoryLocation::Engine::Sqlite;
    {
        QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                              ? QSqlDatabase::database(m_connectionName, false)
                              : QSqlDatabase::addDatabase(sqlite ? SQLITE_DRIVER : POSTGRES_DRIVER,
                                                          m_connectionName);
        if (!db.isValid()) {
            fail(ServerTexts::NoSqlDriverDetail(sqlite ? SQLITE_DRIVER : POSTGRES_DRIVER));
            return false;
        }
        if (sqlite) {
            if (m_options.readOnly && !QFileInfo::exists(m_where.path)) {
                fail(ServerTexts::HistoryMissingDetail(m_where.path));
                return false;
            }
            if (!m_options.readOnly) {
                const QString directory = QFileInfo(m_where.path).absolutePath();
                if (!QDir().mkpath(directory)) {
                    fail(ServerTexts::HistoryNoDirectoryDetail(directory));
                    return false;
                }
            }
            // A store another process holds is a failure to try again later, never a wait here.
            db.setDatabaseName(m_where.path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            if (m_options.readOnly && !QFileInfo::exists(m_where.path + QStringLiteral("-wal"))) {
                // No writer has rows outside the file: read it as it is, making no WAL files,
                // which root's would keep the service from writing later.
                db.setDatabaseName(QUrl::fromLocalFile(m_where.path).toString(QUrl::FullyEncoded) +
                                   QStringLiteral("?immutable=1"));
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
            } else if (m_options.readOnly) {
                db.setConnectOptions(
                    QStringLiteral("QSQLITE_BUSY_TIMEOUT=200;QSQLITE_OPEN_READONLY"));
            }
        } else {
            db.setHostName(m_where.host);
            db.setPort(m_where.port);
            db.setUserName(m_where.user);
            db.setPassword(m_where.password);
            db.setDatabaseName(m_where.database);
            db.setConnectOptions(QStringLiteral("connect_timeout=3"));
        }
        if (!db.open()) {
            fail(Cause(db.lastError()));
            db.close();
            return false;
        }
    }
    m_open = true;
    QString error;
    if (sqlite) {
        // SQLite reads the file lazily: a corrupt or foreign file shows itself here.
        if (!exec(QStringLiteral("PRAGMA schema_version"), &error)) {
            fail(error);
            return false;
        }
        if (!m_options.readOnly) {
            // WAL with NORMAL: a committed transaction survives the process being killed.
            QSqlQuery mode(QSqlDatabase::database(m_connectionName, false));
            if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next() ||
                mode.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
                fail(mode.lastError().isValid() ? Cause(mode.lastError())
                                                : ServerTexts::HISTORY_NO_WAL_DETAIL);
                return false;
            }
            if (!exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &error) ||
                !exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"), &error)) {
                fail(error);
                return false;
            }
            if (m_options.maxPageCount > 0 &&
                !exec(QStringLiteral("PRAGMA max_page_count=%1").arg(m_options.maxPageCount),
                      &error)) {
                fail(error);
                return false;
            }
        }
    }
    // PostgreSQL's notices (a table that exists already) are no news for the log.
    if (!sqlite && !exec(QStringLiteral("SET client_min_messages TO WARNING"), &error)) {
        fail(error);
        return false;
    }
    if (!m_options.readOnly && (!makeSchema() || !prepareWrites()))
        return false;
    return true;
}

bool HistoryStore::makeSchema()
{
    QString error;
    for (const QString& statement : SchemaStatements(m_where.engine)) {
        if (!exec(statement, &error)) {
            fail(error);
            return false;
        }
    }
    return true;
}

bool HistoryStore::prepareWrites()
{
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    m_insertCommand = std::make_unique<QSqlQuery>(db);
    m_settle = std::make_unique<QSqlQuery>(db);
    m_insertEvent = std::make_unique<QSqlQuery>(db);
    const bool ok =
        m_insertCommand->prepare(QStringLiteral(
            "INSERT INTO command_history (command_key, server, sent_ms, origin, terminal, "
            "address, unit, unit_name, mode, settled_ms, outcome, detail) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        m_settle->prepare(QStringLiteral("UPDATE command_history SET settled_ms = ?, outcome = ?, "
                                         "detail = ? WHERE command_key = ?")) &&
        m_insertEvent->prepare(
            QStringLiteral("INSERT INTO event_history (server, time_ms, kind, terminal, address, "
                           "unit, text) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    if (!ok) {
        fail(Cause(m_insertCommand->lastError().isValid() ? m_insertCommand->lastError()
                   : m_settle->lastError().isValid()      ? m_settle->lastError()
                                                          : m_insertEvent->lastError()));
        return false;
    }
    return true;
}

void HistoryStore::closeDatabase()
{
    m_insertCommand.reset();
    m_settle.reset();
    m_insertEvent.reset();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    m_open = false;
}

void HistoryStore::fail(const QString& cause)
{
    m_lastError = cause;
    closeDatabase();
    if (m_options.readOnly)
        return;
    if (!m_failing) {
        m_failing = true;
        qCWarning(lcServerHistory).noquote()
            << ServerTexts::HistoryFailingDetail(m_where.describe(), cause);
        emit failingChanged(true, cause);
    }
    if (!m_retry.isActive())
        m_retry.start();
}

void HistoryStore::recovered()
{
    m_failing = false;
    qCInfo(lcServerHistory).noquote()
        << ServerTexts::HistoryRecoveredDetail(m_where.describe(), qint64(m_ops.size()), m_dropped);
    m_dropped = 0;
    emit failingChanged(false, QString());
}

bool HistoryStore::exec(const QString& statement, QString* error)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (query.exec(statement))
        return true;
    if (error)
        *error = Cause(query.lastError());
    return false;
}

QString HistoryStore::addCommand(const HistoryCommand& command)
{
    Op op;
    op.kind = Op::Kind::Command;
    op.key = m_runKey + QLatin1Char('-') + QString::number(++m_nextKey);
    op.command = command;
    if (op.command.outcome.isEmpty())
        op.command.outcome = HistoryOutcome::PENDING;
    const QString key = op.key;
    m_waitingInserts.insert(key, m_firstSeq + m_ops.size());
    m_ops.push_back(std::move(op));
    scheduleFlush();
    return key;
}

void HistoryStore::settleCommand(const QString& key, const QDateTime& settled,
                                 const QString& outcome, const QString& detail)
{
    // Sent and settled in the same turn, or while the store fails: one insert that is complete.
    if (const auto found = m_waitingInserts.constFind(key); found != m_waitingInserts.constEnd()) {
        HistoryCommand& command = m_ops[size_t(*found - m_firstSeq)].command;
        command.settled = settled;
        command.outcome = outcome;
        command.detail = detail;
        return;
    }
    Op op;
    op.kind = Op::Kind::Settle;
    op.key = key;
    op.command.settled = settled;
    op.command.outcome = outcome;
    op.command.detail = detail;
    m_ops.push_back(std::move(op));
    scheduleFlush();
}

void HistoryStore::addEvent(const HistoryEvent& event)
{
    Op op;
    op.kind = Op::Kind::Event;
    op.event = event;
    m_ops.push_back(std::move(op));
    scheduleFlush();
}

void HistoryStore::scheduleFlush()
{
    // A store that fails keeps a bounded backlog: the oldest rows go first.
    while (qsizetype(m_ops.size()) > WAITING_CAP) {
        if (m_ops.front().kind == Op::Kind::Command)
            m_waitingInserts.remove(m_ops.front().key);
        m_ops.pop_front();
        ++m_firstSeq;
        ++m_dropped;
    }
    if (m_aboutToBlock || m_options.readOnly || m_failing)
        return;
    m_longestWait.start();
    // Written when the loop is about to wait: after every event of this turn, commands first;
    // a steady flow in one transaction at most every FLUSH_INTERVAL, so that an outcome that
    // comes soon completes its row before the row is written.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        m_aboutToBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!m_lastFlush.isValid() || m_lastFlush.hasExpired(FLUSH_INTERVAL))
                flush();
        });
}

bool HistoryStore::writeOp(const Op& op)
{
    const QString& server = m_options.server;
    switch (op.kind) {
    case Op::Kind::Command: {
        const HistoryCommand& c = op.command;
        QSqlQuery& q = *m_insertCommand;
        q.bindValue(0, op.key);
        q.bindValue(1, server);
        q.bindValue(2, Ms(c.sent));
        q.bindValue(3, Text(c.origin));
        q.bindValue(4, Text(c.terminal));
        q.bindValue(5, Text(c.address));
        q.bindValue(6, c.unit);
        q.bindValue(7, Text(c.unitName));
        q.bindValue(8, c.mode);
        q.bindValue(9, Ms(c.settled));
        q.bindValue(10, Text(c.outcome));
        q.bindValue(11, Text(c.detail));
        return q.exec();
    }
    case Op::Kind::Settle: {
        QSqlQuery& q = *m_settle;
        q.bindValue(0, Ms(op.command.settled));
        q.bindValue(1, Text(op.command.outcome));
        q.bindValue(2, Text(op.command.detail));
        q.bindValue(3, op.key);
        return q.exec();
    }
    case Op::Kind::Event: {
        const HistoryEvent& e = op.event;
        QSqlQuery& q = *m_insertEvent;
        q.bindValue(0, server);
        q.bindValue(1, Ms(e.when));
        q.bindValue(2, Text(e.kind));
        q.bindValue(3, Text(e.terminal));
        q.bindValue(4, Text(e.address));
        q.bindValue(5, e.unit);
        q.bindValue(6, Text(e.text));
        return q.exec();
    }
    }
    return false;
}

bool HistoryStore::flush()
{
    if (m_aboutToBlock)
        disconnect(m_aboutToBlock);
    m_aboutToBlock = {};
    m_longestWait.stop();
    if (m_ops.empty() || m_options.readOnly || m_flushing)
        return m_ops.empty();
    if (!m_open)
        return false; // the retry timer opens it again
    m_flushing = true;
    QElapsedTimer took;
    took.start();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    bool begun = false;
    const auto failWith = [this, &db, &begun](const QSqlError& error) {
        if (begun)
            db.rollback();
        m_flushing = false;
        if (IsBusy(m_where, error) && !m_failing) {
            if (!m_busySince.isValid())
                m_busySince.start();
            if (m_busySince.elapsed() < BUSY_WARN_AFTER) {
                m_busyRetry.start();
                return false;
            }
        }
        m_busySince.invalidate();
        fail(Cause(error));
        return false;
    };
    if (!db.transaction())
        return failWith(db.lastError());
    begun = true;
    for (const Op& op : m_ops) {
        if (writeOp(op))
            continue;
        const QSqlQuery& failed = op.kind == Op::Kind::Command  ? *m_insertCommand
                                  : op.kind == Op::Kind::Settle ? *m_settle
                                                                : *m_insertEvent;
        return failWith(failed.lastError());
    }
    if (!db.commit())
        return failWith(db.lastError());
    const int rows = int(m_ops.size());
    m_lastFlush.start();
    m_busySince.invalidate();
    if (m_failing)
        recovered();
    m_ops.clear();
    m_waitingInserts.clear();
    m_firstSeq = 0;
    m_flushing = false;
    m_sinceSizeCheck += rows;
    if (m_where.engine == HistoryLocation::Engine::Sqlite) {
        m_sinceCheckpoint += rows;
        if (m_sinceCheckpoint >= CHECKPOINT_FORCED_ROWS)
            checkpoint();
        else
            m_checkpoint.start();
    }
    if (m_sinceSizeCheck >= SIZE_CHECK_EVERY) {
        m_sinceSizeCheck = 0;
        checkSize();
    }
    emit written(rows, took.nsecsElapsed() / 1000);
    return true;
}

QList<HistoryCommand> HistoryStore::commands(const HistoryFilter& filter, QString* error)
{
    QList<HistoryCommand> rows;
    if (!m_options.readOnly)
        flush();
    if (!m_open) {
        if (error)
            *error = m_lastError;
        return rows;
    }
    QString sql = QStringLiteral(
        "SELECT id, sent_ms, origin, terminal, address, unit, unit_name, mode, settled_ms, "
        "outcome, detail FROM command_history WHERE 1 = 1");
    QVariantList values;
    if (filter.since.isValid()) {
        sql += QStringLiteral(" AND sent_ms >= ?");
        values << Ms(filter.since);
    }
    if (filter.until.isValid()) {
        sql += QStringLiteral(" AND sent_ms <= ?");
        values << Ms(filter.until);
    }
    if (!filter.terminal.isEmpty()) {
        sql += QStringLiteral(" AND terminal = ?");
        values << filter.terminal;
    }
    if (filter.unit > 0) {
        sql += QStringLiteral(" AND unit = ?");
        values << filter.unit;
    }
    if (!filter.outcome.isEmpty()) {
        sql += QStringLiteral(" AND outcome = ?");
        values << filter.outcome;
    }
    if (filter.beforeId > 0) {
        sql += QStringLiteral(" AND (sent_ms < ? OR (sent_ms = ? AND id < ?))");
        values << filter.beforeSent << filter.beforeSent << filter.beforeId;
    }
    sql += QStringLiteral(" ORDER BY sent_ms DESC, id DESC LIMIT ?");
    values << qMax(1, filter.limit);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (int i = 0; ok && i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!ok || !query.exec()) {
        if (error)
            *error = Cause(query.lastError());
        return rows;
    }
    while (query.next()) {
        HistoryCommand c;
        c.id = query.value(0).toLongLong();
        c.sent = Moment(query.value(1).toLongLong());
        c.origin = query.value(2).toString();
        c.terminal = query.value(3).toString();
        c.address = query.value(4).toString();
        c.unit = query.value(5).toInt();
        c.unitName = query.value(6).toString();
        c.mode = query.value(7).toInt();
        c.settled = Moment(query.value(8).toLongLong());
        c.outcome = query.value(9).toString();
        c.detail = query.value(10).toString();
        rows.append(c);
    }
    return rows;
}

QList<HistoryEvent> HistoryStore::events(const QDateTime& since, const QDateTime& until, int limit,
                                         QString* error)
{
    QList<HistoryEvent> rows;
    if (!m_options.readOnly)
        flush();
    if (!m_open) {
        if (error)
            *error = m_lastError;
        return rows;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    const bool ok =
        query.prepare(QStringLiteral("SELECT id, time_ms, kind, terminal, address, unit, text FROM "
                                     "event_history WHERE time_ms >= ? AND time_ms <= ? "
                                     "ORDER BY time_ms DESC, id DESC LIMIT ?"));
    query.bindValue(0, since.isValid() ? Ms(since) : qint64(0));
    query.bindValue(1, until.isValid() ? Ms(until) : std::numeric_limits<qint64>::max());
    query.bindValue(2, qMax(1, limit));
    if (!ok || !query.exec()) {
        if (error)
            *error = Cause(query.lastError());
        return rows;
    }
    while (query.next()) {
        HistoryEvent e;
        e.id = query.value(0).toLongLong();
        e.when = Moment(query.value(1).toLongLong());
        e.kind = query.value(2).toString();
        e.terminal = query.value(3).toString();
        e.address = query.value(4).toString();
        e.unit = query.value(5).toInt();
        e.text = query.value(6).toString();
        rows.append(e);
    }
    return rows;
}

qint64 HistoryStore::usedBytes()
{
    if (!m_open)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (m_where.engine == HistoryLocation::Engine::Sqlite) {
        qint64 values[3] = {0, 0, 0};
        const char* pragmas[3] = {"page_count", "freelist_count", "page_size"};
        for (int i = 0; i < 3; ++i) {
            if (!query.exec(QStringLiteral("PRAGMA ") + QLatin1String(pragmas[i])) || !query.next())
                return 0;
            values[i] = query.value(0).toLongLong();
        }
        return (values[0] - values[1]) * values[2];
    }
    if (!query.exec(QStringLiteral("SELECT pg_total_relation_size('command_history') + "
                                   "pg_total_relation_size('event_history')")) ||
        !query.next())
        return 0;
    return query.value(0).toLongLong();
}

void HistoryStore::checkpoint()
{
    m_checkpoint.stop();
    if (!m_open || m_options.readOnly)
        return;
    // Passive: a reader in the way leaves the rest for the next time, nothing waits.
    if (exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
        m_sinceCheckpoint = 0;
}

void HistoryStore::checkSize()
{
    const qint64 used = usedBytes();
    const qint64 bound = m_options.maxBytes;
    if (bound <= 0)
        return;
    if (used >= bound * SIZE_WARNING_PERCENT / 100) {
        if (!m_sizeWarned)
            qCWarning(lcServerHistory).noquote()
                << ServerTexts::HistoryNearBoundDetail(m_where.describe(), used, bound);
        m_sizeWarned = true;
    } else if (used < bound * (SIZE_WARNING_PERCENT - 10) / 100) {
        m_sizeWarned = false;
    }
    if (used >= bound) {
        m_pruneBySize = true;
        pruneSoon();
    }
}

void HistoryStore::pruneSoon()
{
    if (m_options.readOnly)
        return;
    m_pruning = true;
    if (m_pruneStepQueued)
        return;
    m_pruneStepQueued = true;
    QTimer::singleShot(PRUNE_PAUSE, this, &HistoryStore::pruneStep);
}

void HistoryStore::setRetention(int days, qint64 maxBytes)
{
    m_options.days = days;
    m_options.maxBytes = maxBytes;
    m_sizeWarned = false;
    if (m_open)
        pruneSoon();
}

void HistoryStore::pruneStep()
{
    m_pruneStepQueued = false;
    if (!m_open || !m_pruning)
        return;
    // What waits goes first; a store held by another writer is pruned a moment later.
    if (!flush()) {
        if (m_open)
            pruneSoon();
        return;
    }
    int deleted = 0;
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - qint64(m_options.days) * DAY;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    // Older than the days kept; then, while above the bound, the oldest of all.
    const bool bySize = m_pruneBySize;
    const QString condition = bySize ? QString() : QStringLiteral(" WHERE sent_ms < ?");
    bool ok = query.prepare(
        QStringLiteral("DELETE FROM command_history WHERE id IN (SELECT id FROM command_history%1 "
                       "ORDER BY sent_ms, id LIMIT %2)")
            .arg(condition)
            .arg(PRUNE_BATCH));
    if (ok && !bySize)
        query.bindValue(0, before);
    ok = ok && query.exec();
    QSqlError error = query.lastError();
    if (ok) {
        deleted += query.numRowsAffected();
        QSqlQuery events(db);
        ok = events.prepare(
            QStringLiteral("DELETE FROM event_history WHERE id IN (SELECT id FROM event_history "
                           "WHERE time_ms < ? ORDER BY time_ms, id LIMIT %1)")
                .arg(PRUNE_BATCH));
        if (ok) {
            events.bindValue(0, before);
            ok = events.exec();
        }
        if (ok)
            deleted += events.numRowsAffected();
        error = events.lastError();
    }
    if (!ok && IsBusy(m_where, error)) {
        pruneSoon();
        return;
    }
    if (!ok) {
        fail(Cause(error));
        return;
    }
    if (deleted > 0)
        emit pruned(deleted);
    if (deleted == 0)
        m_pruneBySize = false;
    if (bySize && usedBytes() < m_options.maxBytes * (SIZE_WARNING_PERCENT - 5) / 100)
        m_pruneBySize = false;
    if (deleted > 0 || m_pruneBySize) {
        m_pruneStepQueued = true;
        QTimer::singleShot(PRUNE_PAUSE, this, &HistoryStore::pruneStep);
        return;
    }
    m_pruning = false;
}
