#include "simulatedunit.h"

#include "framereport.h"
#include "lineprinter.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTime>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int REOPEN_POLL = 50; // milliseconds between looks at a port nobody holds open
constexpr int FRAME_GAP = 100;  // milliseconds after which a partial frame counts as noise
constexpr int READ_CHUNK = 256; // bytes per read
constexpr int PTS_NAME_SIZE = 128;

const QString PORT_NAME = QStringLiteral("COM%1");
const QString TIME_FORMAT = QStringLiteral("HH:mm:ss.zzz");
const QString REPLIED = QStringLiteral(", replied %1");
const QString NOT_REPLIED = QStringLiteral(", no reply (--no-reply)");
const QString REPLY_FAILED = QStringLiteral(", reply not written: %1");
const QString NOISE = QStringLiteral("dropped %1 byte(s) %2: no more within %3 ms, taken as noise");
const QString READ_FAILED = QStringLiteral("read failed: %1");
const QString OPEN_FAILED = QStringLiteral("%1: cannot open a pseudo-terminal: %2");
const QString SLAVE_FAILED = QStringLiteral("%1: cannot set up %2: %3");
const QString LINK_TAKEN = QStringLiteral("%1 exists and is not a dangling link: left alone");
const QString LINK_FAILED = QStringLiteral("cannot make the link %1: %2");

// Must run before any call that may overwrite errno.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

SimulatedUnit::SimulatedUnit(int port, const QString& directory, bool reply, QObject* parent)
    : QObject(parent), m_port(port), m_directory(directory), m_reply(reply)
{
    m_reopen.setSingleShot(true);
    m_reopen.setInterval(REOPEN_POLL);
    connect(&m_reopen, &QTimer::timeout, this, &SimulatedUnit::reopenTimeout);
    m_gap.setSingleShot(true);
    m_gap.setInterval(FRAME_GAP);
    connect(&m_gap, &QTimer::timeout, this, &SimulatedUnit::gapTimeout);
}

SimulatedUnit::~SimulatedUnit()
{
    // Only our own link goes: the name may have been taken over meanwhile.
    if (m_linked && QFile::symLinkTarget(linkPath()) == m_device)
        ::unlink(QFile::encodeName(linkPath()).constData());
    // Goes before the descriptor it watches is closed; left to the QObject child cleanup it would
    // outlive that descriptor.
    delete m_notifier;
    if (m_master >= 0)
        ::close(m_master);
}

QString SimulatedUnit::name() const
{
    return PORT_NAME.arg(m_port);
}

QString SimulatedUnit::linkPath() const
{
    return QDir(m_directory).filePath(name());
}

QString SimulatedUnit::devicePath() const
{
    return m_device;
}

bool SimulatedUnit::open(QString* error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[PTS_NAME_SIZE] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, slave, sizeof slave) != 0 ||
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
        *error = OPEN_FAILED.arg(name(), ErrnoText());
        return false;
    }
    m_device = QFile::decodeName(slave);
    if (!setSlaveRaw(error) || !makeLink(error))
        return false;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimulatedUnit::masterActivated);
    return true;
}

bool SimulatedUnit::setSlaveRaw(QString* error)
{
    // The terminal sets its own line on open; until then no echo or newline mapping may
    // turn our replies around or change the bytes.
    const int fd = ::open(QFile::encodeName(m_device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    bool ok = fd >= 0 && ::tcgetattr(fd, &line) == 0;
    if (ok) {
        ::cfmakeraw(&line);
        ::cfsetispeed(&line, B9600);
        ::cfsetospeed(&line, B9600);
        line.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
        line.c_cflag |= CS8 | CLOCAL | CREAD;
        ok = ::tcsetattr(fd, TCSANOW, &line) == 0;
    }
    if (!ok)
        *error = SLAVE_FAILED.arg(name(), m_device, ErrnoText());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool SimulatedUnit::makeLink(QString* error)
{
    const QByteArray path = QFile::encodeName(linkPath());
    struct stat link
    {
    };
    if (::lstat(path.constData(), &link) == 0) {
        struct stat target
        {
        };
        // A link left by a killed simulator points nowhere; anything else belongs to someone.
        if (!S_ISLNK(link.st_mode) || ::stat(path.constData(), &target) == 0) {
            *error = LINK_TAKEN.arg(linkPath());
            return false;
        }
        ::unlink(path.constData());
    }
    if (::symlink(QFile::encodeName(m_device).constData(), path.constData()) != 0) {
        *error = LINK_FAILED.arg(linkPath(), ErrnoText());
        return false;
    }
    m_linked = true;
    return true;
}

void SimulatedUnit::masterActivated()
{
    char buffer[READ_CHUNK];
    bool arrived = false;
    for (;;) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, got);
            arrived = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EIO: no one holds the slave open. The master stays ours; look again later
        // instead of being woken for the hang-up over and over.
        if (got < 0 && errno != EIO)
            reportLine(READ_FAILED.arg(ErrnoText()));
        m_notifier->setEnabled(false);
        m_reopen.start();
        break;
    }
    if (arrived)
        takeFrames();
}

void SimulatedUnit::reopenTimeout()
{
    m_notifier->setEnabled(true);
}

void SimulatedUnit::takeFrames()
{
    while (m_pending.size() >= ALARM_FRAME_SIZE) {
        const QByteArray frame = m_pending.first(ALARM_FRAME_SIZE);
        m_pending.remove(0, ALARM_FRAME_SIZE);
        const FrameReport report = FrameReport::inspect(frame);
        QString text = HexBytes(frame) + QLatin1Char(' ') + report.text;
        if (report.good && !m_reply) {
            text += NOT_REPLIED;
        } else if (report.good) {
            const QByteArray reply = FrameReport::writeReply();
            if (::write(m_master, reply.constData(), size_t(reply.size())) == reply.size())
                text += REPLIED.arg(HexBytes(reply));
            else
                text += REPLY_FAILED.arg(ErrnoText());
        }
        reportLine(text);
    }
    if (m_pending.isEmpty())
        m_gap.stop();
    else
        m_gap.start();
}

void SimulatedUnit::gapTimeout()
{
    reportLine(NOISE.arg(m_pending.size()).arg(HexBytes(m_pending)).arg(FRAME_GAP));
    m_pending.clear();
}

void SimulatedUnit::reportLine(const QString& text)
{
    PrintLine(QTime::currentTime().toString(TIME_FORMAT) + QLatin1Char(' ') + name() +
              QLatin1Char(' ') + text);
}
