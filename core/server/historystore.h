#pragma once

#include "server/historylocation.h"
#include "server/historyrecords.h"
#include "server/historysink.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>

class QSqlError;
class QSqlQuery;

// The server's history on Qt SQL (SQLite in WAL mode, or PostgreSQL): what is added waits in
// memory and is written in one transaction when the event loop is about to wait, so that no
// command waits for a disk. A store that fails warns once, keeps what waits, and tries again by
// itself; alarms never wait for it. Old rows are pruned a small batch per turn.
class HistoryStore : public QObject, public HistorySink
{
    Q_OBJECT
public:
    static constexpr int DEFAULT_DAYS = 400;
    static constexpr qint64 DEFAULT_MAX_BYTES = qint64(4) << 30; // 4 GiB
    static constexpr int SIZE_WARNING_PERCENT = 90;              // of the bound: warned once
    static constexpr int RETRY_WAIT = 5000; // milliseconds between tries of a failing store
    static constexpr int PRUNE_BATCH = 500; // rows deleted in one turn
    static constexpr int PRUNE_PAUSE = 20;  // milliseconds between batches
    static constexpr int PRUNE_INTERVAL = 3600 * 1000; // milliseconds between pruning passes
    static constexpr int SIZE_CHECK_EVERY = 1000;      // rows written between size checks
    static constexpr qsizetype WAITING_CAP = 200000;   // rows kept in memory while failing
    // Another writer holding the file a moment (servers sharing one) is tried again soon, and
    // warned about only when it lasts.
    static constexpr int BUSY_RETRY = 20;        // milliseconds
    static constexpr int BUSY_WARN_AFTER = 2000; // milliseconds
    // SQLite's checkpoint (the WAL copied into the file, with its fsync) waits for a quiet
    // moment instead of landing on a commit between commands; a long flood forces one now and
    // then.
    static constexpr int CHECKPOINT_QUIET = 500;        // milliseconds without a write
    static constexpr int CHECKPOINT_FORCED_ROWS = 4000; // rows written since the last one
    static constexpr int FLUSH_INTERVAL = 100;          // milliseconds at least between two writes
    // Written after this long also when the loop never waits (a flood keeps it busy).
    static constexpr int LONGEST_WAIT = 250; // milliseconds

    struct Options
    {
        bool readOnly = false; // a reader beside the running server: no schema, no writes
        int days = DEFAULT_DAYS;
        qint64 maxBytes = DEFAULT_MAX_BYTES;
        int retryWait = RETRY_WAIT;
        QString server; // the server's name in its rows; empty: the host name
        // For tests: SQLite's page limit, a disk that is full beyond it; 0 none.
        int maxPageCount = 0;
    };

    explicit HistoryStore(HistoryLocation where, QObject* parent = nullptr);
    HistoryStore(HistoryLocation where, Options options, QObject* parent = nullptr);
    ~HistoryStore() override;

    // Opens the database (and, for a writer, makes its tables); false with the cause in
    // lastError() and, for a writer, one warning and further tries by itself.
    bool open();
    bool isOpen() const { return m_open; }
    // A writer that cannot write now: it warned and tries again.
    bool isFailing() const { return m_failing; }
    QString lastError() const { return m_lastError; }
    const HistoryLocation& location() const { return m_where; }

    QString addCommand(const HistoryCommand& command) override;
    void settleCommand(const QString& key, const QDateTime& settled, const QString& outcome,
                       const QString& detail) override;
    void addEvent(const HistoryEvent& event) override;
    // Rows waiting to be written.
    qsizetype waiting() const { return qsizetype(m_ops.size()); }
    // Writes what waits now, in one transaction; false when it failed (it still waits).
    bool flush();

    // Newest first; what waits is written first. Empty with the cause in *error on failure.
    QList<HistoryCommand> commands(const HistoryFilter& filter, QString* error = nullptr);
    QList<HistoryEvent> events(const QDateTime& since, const QDateTime& until, int limit,
                               QString* error = nullptr);
    // Bytes the rows take (SQLite: used pages; PostgreSQL: the tables with their indexes).
    qint64 usedBytes();
    // Starts a pruning pass at once: rows older than the days kept, then the oldest while the
    // store is above its bound; a batch per turn.
    void pruneSoon();
    bool isPruning() const { return m_pruning; }
    // Other days kept and size bound, applied with a pruning pass at once.
    void setRetention(int days, qint64 maxBytes);
    const Options& options() const { return m_options; }

signals:
    // A flush wrote rows in that many microseconds; for tests and the benchmark.
    void written(int rows, qint64 microseconds);
    void pruned(int rows);
    // The store began to fail (with its cause) or writes again.
    void failingChanged(bool failing, const QString& cause);

private:
    struct Op
    {
        enum class Kind
        {
            Command,
            Settle,
            Event,
        };
        Kind kind = Kind::Command;
        QString key;
        HistoryCommand command;
        HistoryEvent event;
    };
    bool openDatabase();
    bool makeSchema();
    bool prepareWrites();
    void closeDatabase();
    void fail(const QString& cause);
    void recovered();
    bool writeOp(const Op& op);
    void scheduleFlush();
    void pruneStep();
    void checkSize();
    void checkpoint();
    bool exec(const QString& statement, QString* error = nullptr);

    HistoryLocation m_where;
    Options m_options;
    QString m_connectionName;
    QString m_runKey; // this run's part of every command key
    quint64 m_nextKey = 0;
    bool m_open = false;
    bool m_failing = false;
    QString m_lastError;
    std::deque<Op> m_ops;
    quint64 m_firstSeq = 0;                   // the sequence number of m_ops.front()
    QHash<QString, quint64> m_waitingInserts; // key -> sequence of its insert still in m_ops
    qint64 m_dropped = 0;                     // rows let go while failing
    std::unique_ptr<QSqlQuery> m_insertCommand;
    std::unique_ptr<QSqlQuery> m_settle;
    std::unique_ptr<QSqlQuery> m_insertEvent;
    QTimer m_longestWait;
    QTimer m_busyRetry;
    QTimer m_checkpoint;
    int m_sinceCheckpoint = 0;
    QElapsedTimer m_busySince; // valid while another writer holds the file
    QElapsedTimer m_lastFlush; // since the last write
    QTimer m_retry;
    QTimer m_pruneTimer;
    bool m_pruning = false;
    bool m_pruneBySize = false;
    bool m_pruneStepQueued = false;
    bool m_sizeWarned = false;
    int m_sinceSizeCheck = 0;
    bool m_flushing = false;
    QMetaObject::Connection m_aboutToBlock;
};
