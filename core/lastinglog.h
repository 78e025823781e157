#pragma once

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>
#include <functional>

// The program's lasting log: Qt's messages of the quillon.* categories, and warnings of any
// category, dated to the millisecond, to standard error and to a daily file. When standard error
// is the journal, its lines carry a priority prefix instead of the date. One per process,
// made in main(); it puts the previous message handler back when it goes. Inside a running event
// loop the lines of one turn are gathered and written when the loop is about to wait, a warning
// or worse at once.
class LastingLog
{
public:
    static constexpr qint64 FILE_CAP = 50 * 1024 * 1024; // bytes per daily file
    // Names another cap in bytes for the program's own log (a positive whole number), e.g. for
    // a benchmark that must pay for every line.
    static constexpr const char* CAP_VARIABLE = "QUILLON_LOG_CAP";
    static constexpr int KEEP_DAYS = 30; // files older than this are removed
    // The category of the log's own notes, which no rule filters.
    static constexpr const char* NOTE_CATEGORY = "quillon.log";
    // Gathered bytes that are written at once without waiting for the end of the turn.
    static constexpr qsizetype GATHER_CAP = 64 * 1024; // bytes
    // A line identical to the one before (but for its time) is counted instead of written; the
    // count is written at most this often while the repeats go on, and once when they end.
    static constexpr qint64 REPEAT_NOTE_INTERVAL = 60 * 1000; // milliseconds

    // What tests choose; members left as they are give the program's behaviour.
    struct Options
    {
        QString directory;                // empty: defaultDirectory()
        std::function<QDateTime()> clock; // empty: the local date and time (localNow())
        qint64 fileCap = FILE_CAP;        // bytes; a program gives CapFromEnvironment()
        // The program's daily files together, today's full cap counted: the oldest go first
        // past it (bytes; 0: no bound but their age).
        qint64 keptBytes = 0;
        // empty: the process's standard error
        std::function<void(const QByteArray& line)> standardError;
        // empty: write(2) on the day's file; for tests, a disk that fills.
        std::function<qint64(int fd, const char* data, qint64 size)> writeFile;
        // false: standard error alone, no daily file (the journal keeps the record).
        bool file = true;
        // Lines below this level stay out of standard error (the file keeps them): a command
        // whose standard error is for its own answer.
        QtMsgType standardErrorLevel = QtDebugMsg;
    };

    // name: the program, e.g. "quillon_server"; its files are <directory>/<name>-YYYY-MM-DD.log.
    // The cap is FILE_CAP, or what CAP_VARIABLE names.
    explicit LastingLog(const QString& name);
    LastingLog(const QString& name, Options options);
    ~LastingLog();
    LastingLog(const LastingLog&) = delete;
    LastingLog& operator=(const LastingLog&) = delete;

    // The local date and time at this moment, with the zone looked up once a minute only.
    static QDateTime localNow();
    // Writes what the current turn gathered; the event loop does it by itself before it waits.
    void flush();

    // $XDG_STATE_HOME/quillon, or ~/.local/state/quillon when that is unset or not absolute.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString filePath(QDate day) const;
    // The line for a message: "2026-12-22 12:03:04.123+01:00 info quillon.server.link: text\n".
    static QByteArray Line(const QDateTime& moment, QtMsgType type, const char* category,
                           const QString& message);
    // The journal's form: "<6>quillon.server.link: text\n", the prefix on every line of it.
    static QByteArray JournalLine(QtMsgType type, const char* category, const QString& message);
    // The cap CAP_VARIABLE names; fallback when it is unset or not a positive whole number.
    static qint64 CapFromEnvironment(qint64 fallback = FILE_CAP);
    // True when standard error is the journal's stream: JOURNAL_STREAM names its device:inode.
    static bool StandardErrorIsJournal();

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Writes the gathered lines each time the thread's event loop is about to wait.
    void flushBeforeEachWait();
    // Whether a line of this type waits for the end of the turn.
    bool gathers(QtMsgType type) const;
    void toStandardError(const QByteArray& line);
    static bool below(QtMsgType type, QtMsgType level);
    // The line for standard error: the file's line (from Line()), or the journal's form of it.
    QByteArray errorLine(const QByteArray& line, QtMsgType type) const;
    void flushFile();
    void append(const QDateTime& moment, const QByteArray& line);
    void openFor(QDate day, const QDateTime& moment);
    void removeOldFiles(QDate today);
    void writeToFile(const QByteArray& line);
    void noteFailure(const QDateTime& moment, const QString& path, const QString& what);
    // Writes the count of the repeats held back, if any.
    void noteRepeats(const QDateTime& moment);
    // Whether the day's file already ends with the note that it is full.
    bool endsWithFullNote();

    QString m_name;
    QString m_directory;
    std::function<QDateTime()> m_clock;
    std::function<void(const QByteArray& line)> m_standardError;
    qint64 m_cap = FILE_CAP;
    qint64 m_keptBytes = 0;
    qint64 m_noteBytes = 0; // room kept for the note that the file is full
    QFile m_file;
    QDate m_day;
    qint64 m_size = 0; // bytes in the open file
    bool m_full = false;
    bool m_failureNoted = false;
    bool m_writing = false;
    Qt::HANDLE m_thread = nullptr; // the file is only written from the thread that made the log
    QByteArray m_errorBytes;       // gathered for standard error
    QByteArray m_fileBytes;        // gathered for the open file
    bool m_journal = false;        // standard error is the journal
    bool m_fileOn = true;
    QtMsgType m_errorLevel = QtDebugMsg;
    QMetaObject::Connection m_flushBeforeWait;
    QtMessageHandler m_previous = nullptr;
    std::function<qint64(int fd, const char* data, qint64 size)> m_writeFile;
    QByteArray m_lastBody; // the last line written, without its time
    QtMsgType m_lastType = QtInfoMsg;
    qint64 m_repeats = 0;      // identical lines held back since the last one written
    qint64 m_repeatsSince = 0; // ms since the epoch of that line or the last count
    LastingLog* m_outer = nullptr;
};
