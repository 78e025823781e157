#include "lastinglog.h"

#include "sharedtexts.h"
#include "standarderror.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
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
constexpr qsizetype STAMP_LENGTH = 30; // "2026-12-22 12:03:04.123+01:00 "
constexpr qsizetype MS_AT = 20;        // where the milliseconds' three digits stand in it
constexpr qint64 MS_PER_SECOND = 1000;

qint64 WriteToFile(int fd, const char* data, qint64 size)
{
    return ::write(fd, data, size_t(size));
}

// "No space left on device, ENOSPC": the text and the name of an errno value.
QString ErrorText(int error)
{
    const char* name = strerrorname_np(error);
    return QString::fromLocal8Bit(std::strerror(error)) +
           (name ? QStringLiteral(", ") + QString::fromLatin1(name) : QString());
}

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

// The syslog priorities the journal reads from a line's "<N>" prefix.
char Priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return '7';
    case QtInfoMsg:
        return '6';
    case QtWarningMsg:
        return '4';
    case QtCriticalMsg:
        return '3';
    case QtFatalMsg:
        return '2';
    }
    return '6';
}

bool IsKept(QtMsgType type, const char* category)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    return qstrncmp(category, OUR_PREFIX, sizeof(OUR_PREFIX) - 1) == 0;
}

void WriteToStandardError(const QByteArray& line)
{
    // Never a blocking write: a reader of standard error that stops reading (a full pipe) would
    // hold the whole event loop for as long.
    // Lines of another thread, seldom and never the event loop's, are written as they are.
    static StandardError standardError;
    static const Qt::HANDLE owner = QThread::currentThreadId();
    std::fflush(stderr);
    if (QThread::currentThreadId() != owner) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    standardError.write(line);
}

// "2026-12-22 12:03:04.123+01:00 ", the moment's own date, time and zone offset.
int FormatStamp(char* out, size_t size, const QDateTime& moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    const int offset = moment.offsetFromUtc() / 60; // minutes east of UTC
    const int east = offset < 0 ? -offset : offset;
    return std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d%c%02d:%02d ", d.year(),
                         d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(),
                         offset < 0 ? '-' : '+', east / 60, east % 60);
}

// Appends the text in UTF-8, encoded straight into the line.
void AppendUtf8(QByteArray& line, const QString& text)
{
    // Qt's own conversion where a surrogate is: it writes a lone one as '?', its encoder not.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); })) {
        line.append(text.toUtf8());
        return;
    }
    const qsizetype at = line.size();
    line.resize(at + 3 * text.size()); // at most three bytes for each UTF-16 unit left
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const char* end = encoder.appendToBuffer(line.data() + at, text);
    line.truncate(end - line.constData());
}

QByteArray LineWith(QByteArrayView stamp, QtMsgType type, const char* category,
                    const QString& message)
{
    // One buffer per thread: the line handed out before is let go by the time the next one is
    // made, so its room is used again (one that is still held is left to its holder).
    thread_local QByteArray s_line;
    s_line.resize(0);
    s_line.reserve(stamp.size() + 12 + qsizetype(qstrlen(category)) + 3 * message.size());
    s_line.append(stamp);
    s_line.append(LevelName(type));
    s_line.append(' ');
    s_line.append(category);
    s_line.append(": ");
    AppendUtf8(s_line, message);
    s_line.append('\n');
    return s_line;
}
} // namespace

namespace {
LastingLog::Options ProgramOptions()
{
    LastingLog::Options options;
    options.fileCap = LastingLog::CapFromEnvironment();
    return options;
}
} // namespace

LastingLog::LastingLog(const QString& name) : LastingLog(name, ProgramOptions()) {}

qint64 LastingLog::CapFromEnvironment(qint64 fallback)
{
    const QByteArray text = qgetenv(CAP_VARIABLE);
    bool ok = false;
    const qint64 cap = text.toLongLong(&ok);
    // Digits only: "+5", " 5" or "5k" are no cap.
    const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    return ok && digits && cap > 0 ? cap : fallback;
}

LastingLog::LastingLog(const QString& name, Options options)
    : m_name(name),
      m_directory(options.directory.isEmpty() ? defaultDirectory() : options.directory),
      m_clock(options.clock ? std::move(options.clock) : &LastingLog::localNow),
      m_standardError(options.standardError ? std::move(options.standardError)
                                            : &WriteToStandardError),
      m_cap(options.fileCap), m_keptBytes(options.keptBytes), m_thread(QThread::currentThreadId()),
      m_journal(!options.standardError && StandardErrorIsJournal()), m_fileOn(options.file),
      m_errorLevel(options.standardErrorLevel),
      m_writeFile(options.writeFile ? std::move(options.writeFile) : &WriteToFile)
{
    m_writing = true;
    const QDateTime now = m_clock();
    m_noteBytes = Line(now, QtWarningMsg, NOTE_CATEGORY,
                       SharedTexts::LOG_FULL_NOTE.arg(filePath(now.date())).arg(m_cap))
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
    m_writing = true;
    noteRepeats(m_clock());
    m_writing = false;
    QObject::disconnect(m_flushBeforeWait);
    flush();
    qInstallMessageHandler(m_previous);
    s_current = m_outer;
}

QDateTime LastingLog::localNow()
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

QString LastingLog::defaultDirectory()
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
    // The stamp of the last line's second and zone is kept, so that the further lines of that
    // second cost the three digits of their milliseconds only.
    struct Stamp
    {
        qint64 second = std::numeric_limits<qint64>::min(); // since the epoch
        int offset = 0;                                     // seconds east of UTC
        char text[STAMP_LENGTH] = {};
    };
    thread_local Stamp s_stamp;
    const qint64 ms = moment.toMSecsSinceEpoch();
    const qint64 second = (ms >= 0 ? ms : ms - MS_PER_SECOND + 1) / MS_PER_SECOND;
    const int offset = moment.offsetFromUtc();
    if (second != s_stamp.second || offset != s_stamp.offset) {
        char text[64];
        const int length = FormatStamp(text, sizeof text, moment);
        // A year of more than four digits makes a longer stamp, written whole every time.
        if (length != STAMP_LENGTH)
            return LineWith(QByteArrayView(text, length), type, category, message);
        std::memcpy(s_stamp.text, text, STAMP_LENGTH);
        s_stamp.second = second;
        s_stamp.offset = offset;
    }
    const int msec = int(ms - second * MS_PER_SECOND);
    s_stamp.text[MS_AT] = char('0' + msec / 100);
    s_stamp.text[MS_AT + 1] = char('0' + msec / 10 % 10);
    s_stamp.text[MS_AT + 2] = char('0' + msec % 10);
    return LineWith(QByteArrayView(s_stamp.text, STAMP_LENGTH), type, category, message);
}

namespace {
// The journal's form of a line made by LastingLog::Line: the message's UTF-8 taken from it,
// not converted a second time.
QByteArray JournalFromLine(const QByteArray& line, QtMsgType type)
{
    // The stamp holds one blank and ends with one, the level name with one more.
    qsizetype from = 0;
    for (int blank = 0; blank < 3; ++blank)
        from = line.indexOf(' ', from) + 1;
    const QByteArrayView text = QByteArrayView(line).sliced(from); // "category: message\n"
    const char prefix[] = {'<', Priority(type), '>'};
    const qsizetype breaks = text.count('\n'); // the last one ends the line
    QByteArray journal;
    journal.reserve(sizeof prefix * (1 + breaks) + text.size());
    journal.append(prefix, sizeof prefix);
    // A line of its own in the journal for each line of the message, each with its priority.
    qsizetype at = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0 && end + 1 < text.size();
         end = text.indexOf('\n', at)) {
        journal.append(text.sliced(at, end + 1 - at));
        journal.append(prefix, sizeof prefix);
        at = end + 1;
    }
    journal.append(text.sliced(at));
    return journal;
}
} // namespace

QByteArray LastingLog::JournalLine(QtMsgType type, const char* category, const QString& message)
{
    const char prefix[] = {'<', Priority(type), '>'};
    QByteArray text = message.toUtf8();
    // A line of its own in the journal for each line of the message, each with its priority.
    text.replace('\n', QByteArray("\n", 1) + QByteArray(prefix, sizeof prefix));
    QByteArray line;
    line.reserve(sizeof prefix + qsizetype(qstrlen(category)) + text.size() + 3);
    line.append(prefix, sizeof prefix);
    line.append(category);
    line.append(": ");
    line.append(text);
    line.append('\n');
    return line;
}

bool LastingLog::StandardErrorIsJournal()
{
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    if (colon <= 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat info
    {
    };
    // Inherited by a child whose standard error went elsewhere, it no longer matches.
    return deviceOk && inodeOk && ::fstat(STDERR_FILENO, &info) == 0 &&
           qulonglong(info.st_dev) == device && qulonglong(info.st_ino) == inode;
}

QByteArray LastingLog::errorLine(const QByteArray& line, QtMsgType type) const
{
    return m_journal ? JournalFromLine(line, type) : line;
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
        if (log->m_journal)
            log->m_standardError(JournalLine(type, category, message));
        else if (log->m_previous)
            log->m_previous(type, context, message);
        return;
    }
    const QDateTime now = log->m_clock();
    const QByteArray line = Line(now, type, category, message);
    // Messages from other threads, or raised while the file is being written, reach stderr only.
    if (log->m_writing || QThread::currentThreadId() != log->m_thread) {
        log->m_standardError(log->errorLine(line, type));
        return;
    }
    log->m_writing = true;
    // A storm of one and the same line costs a count, not the day's file.
    const QByteArrayView body = QByteArrayView(line).sliced(qMin(STAMP_LENGTH, line.size()));
    const qint64 ms = now.toMSecsSinceEpoch();
    if (!log->m_lastBody.isNull() && body == log->m_lastBody) {
        ++log->m_repeats;
        if (ms - log->m_repeatsSince >= REPEAT_NOTE_INTERVAL)
            log->noteRepeats(now);
    } else {
        log->noteRepeats(now);
        // In place: the buffer of the line before is reused, no allocation per line.
        log->m_lastBody.resize(body.size());
        std::memcpy(log->m_lastBody.data(), body.data(), size_t(body.size()));
        log->m_lastType = type;
        log->m_repeatsSince = ms;
        if (!below(type, log->m_errorLevel))
            log->toStandardError(log->errorLine(line, type));
        log->append(now, line);
    }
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
    if (!m_errorBytes.isEmpty()) {
        m_standardError(m_errorBytes);
        // Emptied, its room kept for the next turn's lines.
        m_errorBytes.resize(0);
    }
    m_writing = writing;
}

void LastingLog::toStandardError(const QByteArray& line)
{
    m_errorBytes.append(line);
}

bool LastingLog::below(QtMsgType type, QtMsgType level)
{
    // QtMsgType's values are not in order of severity: info comes after fatal.
    const auto rank = [](QtMsgType t) {
        switch (t) {
        case QtDebugMsg:
            return 0;
        case QtInfoMsg:
            return 1;
        case QtWarningMsg:
            return 2;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 4;
        }
        return 4;
    };
    return rank(type) < rank(level);
}

void LastingLog::append(const QDateTime& moment, const QByteArray& line)
{
    if (moment.date() != m_day)
        openFor(moment.date(), moment);
    if (!m_file.isOpen() || m_full)
        return;
    if (m_size + line.size() + m_noteBytes > m_cap) {
        m_full = true;
        const QString text = SharedTexts::LOG_FULL_NOTE.arg(m_file.fileName()).arg(m_cap);
        const QByteArray note = Line(moment, QtWarningMsg, NOTE_CATEGORY, text);
        toStandardError(errorLine(note, QtWarningMsg));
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
    if (!m_fileOn)
        return;
    removeOldFiles(day);
    if (!QDir().mkpath(m_directory)) {
        noteFailure(moment, m_directory, SharedTexts::LOG_NO_DIRECTORY);
        return;
    }
    m_file.setFileName(filePath(day));
    // Unbuffered: what flushFile() hands over is one write() at once, none left in a buffer.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        noteFailure(moment, m_file.fileName(), m_file.errorString());
        return;
    }
    m_size = m_file.size();
    // The record is the program's: its user writes it, its group reads it, nobody else.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup);
    // Full from an earlier start of the program: no second note, nothing more.
    m_full = m_size + m_noteBytes > m_cap || endsWithFullNote();
    m_failureNoted = false;
}

bool LastingLog::endsWithFullNote()
{
    const QByteArray tail =
        SharedTexts::LOG_FULL_NOTE.arg(m_file.fileName()).arg(m_cap).toUtf8() + '\n';
    if (m_size < tail.size())
        return false;
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly) || !reader.seek(m_size - tail.size()))
        return false;
    return reader.read(tail.size()) == tail;
}

void LastingLog::noteRepeats(const QDateTime& moment)
{
    if (m_repeats == 0)
        return;
    const QString text = SharedTexts::LOG_REPEAT_NOTE.arg(std::exchange(m_repeats, 0));
    const QByteArray note = Line(moment, m_lastType, NOTE_CATEGORY, text);
    m_repeatsSince = moment.toMSecsSinceEpoch();
    toStandardError(errorLine(note, m_lastType));
    append(moment, note);
}

void LastingLog::removeOldFiles(QDate today)
{
    const QDate oldestKept = today.addDays(-KEEP_DAYS);
    const QString prefix = m_name + QLatin1Char('-');
    QDir directory(m_directory);
    const QStringList names =
        directory.entryList({prefix + QLatin1Char('*') + FILE_SUFFIX},
                            QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    QList<std::pair<QDate, QString>> earlier; // the days before today that stay, by age
    for (const QString& name : names) {
        // The program's own names only, letter case included.
        if (name.size() != prefix.size() + DATE_LENGTH + FILE_SUFFIX.size() ||
            !name.startsWith(prefix, Qt::CaseSensitive) ||
            !name.endsWith(FILE_SUFFIX, Qt::CaseSensitive))
            continue;
        const QDate day = QDate::fromString(name.mid(prefix.size(), DATE_LENGTH), DATE_PATTERN);
        if (day.isValid() && day < oldestKept)
            directory.remove(name);
        else if (day.isValid() && day < today)
            earlier.append({day, name});
    }
    if (m_keptBytes <= 0)
        return;
    // Today may still grow to its cap: the earlier days share what is left, newest first.
    std::sort(earlier.begin(), earlier.end(), std::greater<>());
    qint64 used = m_cap;
    for (const auto& [day, name] : std::as_const(earlier)) {
        used += QFileInfo(directory.filePath(name)).size();
        if (used > m_keptBytes)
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
    // Emptied at every end, its room kept for the next turn's lines.
    const auto emptied = qScopeGuard([this] { m_fileBytes.resize(0); });
    const QByteArray& bytes = m_fileBytes;
    if (!m_file.isOpen())
        return;
    const int fd = m_file.handle();
    qint64 done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const qint64 written = m_writeFile(fd, bytes.constData() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    if (done == bytes.size())
        return;
    // A line cut by a full disk is taken back: the file ends with the last whole line.
    const qsizetype whole = done > 0 ? bytes.lastIndexOf('\n', done - 1) + 1 : 0;
    if (whole < done) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        // Nothing more can be done here if this fails too: the note below still goes out.
        [[maybe_unused]] const int cut = end >= 0 ? ::ftruncate(fd, end - off_t(done - whole)) : -1;
    }
    noteFailure(m_clock(), m_file.fileName(), ErrorText(error));
    m_file.close(); // tried again with the next day's file
}

void LastingLog::noteFailure(const QDateTime& moment, const QString& path, const QString& what)
{
    if (m_failureNoted)
        return;
    m_failureNoted = true;
    const QString text = SharedTexts::LOG_FAILURE_NOTE.arg(path, what);
    toStandardError(errorLine(Line(moment, QtWarningMsg, NOTE_CATEGORY, text), QtWarningMsg));
}
