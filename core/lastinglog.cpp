#include "lastinglog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <cstdio>
#include <limits>
#include <utility>

namespace {
LastingLog* s_current = nullptr;

constexpr char OUR_PREFIX[] = "quillon.";
constexpr char DATE_PATTERN[] = "yyyy-MM-dd";
constexpr qsizetype DATE_LENGTH = 10; // characters of yyyy-MM-dd
constexpr qint64 MS_PER_MINUTE = 60 * 1000;
const QString FILE_SUFFIX = QStringLiteral(".log");
const QString STATE_SUBDIRECTORY = QStringLiteral("/quillon");
const QString HOME_STATE = QStringLiteral("/.local/state");
const QString FULL_NOTE =
    QStringLiteral("%1 reached %2 bytes; the further lines of this day are left out of it");
const QString FAILURE_NOTE =
    QStringLiteral("cannot write %1 (%2); the log goes to standard error only");
const QString NO_DIRECTORY = QStringLiteral("the directory cannot be made");

const char* LevelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

bool IsKept(QtMsgType type, const char* category)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    return qstrncmp(category, OUR_PREFIX, sizeof(OUR_PREFIX) - 1) == 0;
}

void WriteToStandardError(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

LastingLog::LastingLog(const QString& name) : LastingLog(name, Options()) {}

LastingLog::LastingLog(const QString& name, Options options)
    : m_name(name),
      m_directory(options.directory.isEmpty() ? DefaultDirectory() : options.directory),
      m_clock(options.clock ? std::move(options.clock) : &LastingLog::LocalNow),
      m_standardError(options.standardError ? std::move(options.standardError)
                                            : &WriteToStandardError),
      m_cap(options.fileCap), m_thread(QThread::currentThreadId())
{
    m_writing = true;
    const QDateTime now = m_clock();
    m_noteBytes =
        Line(now, QtWarningMsg, NOTE_CATEGORY, FULL_NOTE.arg(filePath(now.date())).arg(m_cap))
            .size();
    openFor(now.date(), now);
    flush();
    m_writing = false;
    m_outer = s_current;
    s_current = this;
    m_previous = qInstallMessageHandler(&LastingLog::Handle);
}

LastingLog::~LastingLog()
{
    QObject::disconnect(m_flushBeforeWait);
    flush();
    qInstallMessageHandler(m_previous);
    s_current = m_outer;
}

QDateTime LastingLog::LocalNow()
{
    // QDateTime::currentDateTime() looks the zone up again (a stat() of /etc/localtime) on every
    // call; its offset stays the same through a minute of UTC, so once a minute is enough.
    thread_local qint64 s_minute = std::numeric_limits<qint64>::min();
    thread_local int s_offset = 0; // seconds east of UTC
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = (ms >= 0 ? ms : ms - MS_PER_MINUTE + 1) / MS_PER_MINUTE;
    if (minute != s_minute) {
        s_offset = QDateTime::fromMSecsSinceEpoch(minute * MS_PER_MINUTE).offsetFromUtc();
        s_minute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, s_offset);
}

QString LastingLog::DefaultDirectory()
{
    // The XDG rule: a relative XDG_STATE_HOME is ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return QDir::cleanPath(state) + STATE_SUBDIRECTORY;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + HOME_STATE) + STATE_SUBDIRECTORY;
}

QString LastingLog::filePath(QDate day) const
{
    return m_directory + QLatin1Char('/') + m_name + QLatin1Char('-') + day.toString(DATE_PATTERN) +
           FILE_SUFFIX;
}

QByteArray LastingLog::Line(const QDateTime& moment, QtMsgType type, const char* category,
                            const QString& message)
{
    // By hand: QDateTime::toString parses its format on every call, and this runs per frame.
    const QDate d = moment.date();
    const QTime t = moment.time();
    char stamp[40];
    const int length =
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", d.year(),
                      d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    const QByteArray text = message.toUtf8();
    QByteArray line;
    line.reserve(length + 12 + qsizetype(qstrlen(category)) + text.size());
    line.append(stamp, length);
    line.append(LevelName(type));
    line.append(' ');
    line.append(category);
    line.append(": ");
    line.append(text);
    line.append('\n');
    return line;
}

void LastingLog::Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LastingLog* log = s_current;
    const char* category = context.category ? context.category : "default";
    if (!log) {
        WriteToStandardError(message.toUtf8() + '\n');
        return;
    }
    if (!IsKept(type, category)) {
        if (log->m_previous)
            log->m_previous(type, context, message);
        return;
    }
    const QDateTime now = log->m_clock();
    const QByteArray line = Line(now, type, category, message);
    // Messages from other threads, or raised while the file is being written, reach stderr only.
    if (log->m_writing || QThread::currentThreadId() != log->m_thread) {
        log->m_standardError(line);
        return;
    }
    log->m_writing = true;
    log->toStandardError(line);
    log->append(now, line);
    if (!log->gathers(type) || log->m_errorBytes.size() + log->m_fileBytes.size() > GATHER_CAP) {
        log->flush();
    } else if (!log->m_flushBeforeWait) {
        log->flushBeforeEachWait();
    }
    log->m_writing = false;
}

void LastingLog::flushBeforeEachWait()
{
    // When the loop is about to wait, all of its turn is written: no event or wake-up of its
    // own per line, one write for a turn that forwarded many frames.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        flush();
        return;
    }
    m_flushBeforeWait = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                         dispatcher, [this] { flush(); });
}

bool LastingLog::gathers(QtMsgType type) const
{
    // Outside a running loop no end of the turn comes; a warning may come right before the end.
    if (type != QtDebugMsg && type != QtInfoMsg)
        return false;
    return QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0;
}

void LastingLog::flush()
{
    const bool writing = m_writing;
    m_writing = true;
    // The file first: a note that it failed goes out with the lines before it.
    flushFile();
    if (!m_errorBytes.isEmpty())
        m_standardError(std::exchange(m_errorBytes, QByteArray()));
    m_writing = writing;
}

void LastingLog::toStandardError(const QByteArray& line)
{
    m_errorBytes.append(line);
}

void LastingLog::append(const QDateTime& moment, const QByteArray& line)
{
    if (moment.date() != m_day)
        openFor(moment.date(), moment);
    if (!m_file.isOpen() || m_full)
        return;
    if (m_size + line.size() + m_noteBytes > m_cap) {
        m_full = true;
        const QByteArray note =
            Line(moment, QtWarningMsg, NOTE_CATEGORY, FULL_NOTE.arg(m_file.fileName()).arg(m_cap));
        toStandardError(note);
        writeToFile(note);
        return;
    }
    writeToFile(line);
}

void LastingLog::openFor(QDate day, const QDateTime& moment)
{
    flushFile(); // the lines gathered so far belong to the file of their day
    m_file.close();
    m_day = day;
    m_size = 0;
    m_full = false;
    removeOldFiles(day);
    if (!QDir().mkpath(m_directory)) {
        noteFailure(moment, m_directory, NO_DIRECTORY);
        return;
    }
    m_file.setFileName(filePath(day));
    // Unbuffered: what flushFile() hands over is one write() at once, none left in a buffer.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        noteFailure(moment, m_file.fileName(), m_file.errorString());
        return;
    }
    m_size = m_file.size();
    m_failureNoted = false;
}

void LastingLog::removeOldFiles(QDate today)
{
    const QDate oldestKept = today.addDays(-KEEP_DAYS);
    const QString prefix = m_name + QLatin1Char('-');
    QDir directory(m_directory);
    const QStringList names = directory.entryList({prefix + QLatin1Char('*') + FILE_SUFFIX},
                                                  QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + DATE_LENGTH + FILE_SUFFIX.size())
            continue;
        const QDate day = QDate::fromString(name.mid(prefix.size(), DATE_LENGTH), DATE_PATTERN);
        if (day.isValid() && day < oldestKept)
            directory.remove(name);
    }
}

void LastingLog::writeToFile(const QByteArray& line)
{
    m_fileBytes.append(line);
    m_size += line.size();
}

void LastingLog::flushFile()
{
    if (m_fileBytes.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_fileBytes, QByteArray());
    if (!m_file.isOpen())
        return;
    if (m_file.write(bytes) != bytes.size()) {
        noteFailure(m_clock(), m_file.fileName(), m_file.errorString());
        m_file.close(); // tried again with the next day's file
    }
}

void LastingLog::noteFailure(const QDateTime& moment, const QString& path, const QString& what)
{
    if (m_failureNoted)
        return;
    m_failureNoted = true;
    toStandardError(Line(moment, QtWarningMsg, NOTE_CATEGORY, FAILURE_NOTE.arg(path, what)));
}
