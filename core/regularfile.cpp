#include "regularfile.h"

#include "sharedtexts.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 READ_PIECE_BYTES = 65536;

QString KindError(mode_t mode)
{
    if (S_ISDIR(mode))
        return SharedTexts::NOT_A_FILE_DIRECTORY;
    if (S_ISFIFO(mode))
        return SharedTexts::NOT_A_FILE_FIFO;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return SharedTexts::NOT_A_FILE_DEVICE;
    if (S_ISSOCK(mode))
        return SharedTexts::NOT_A_FILE_SOCKET;
    return SharedTexts::NOT_A_FILE_OTHER;
}

// Opened without blocking (a FIFO without writer would hold the start for ever) and checked on
// the descriptor itself, so that nothing can be swapped in between.
int OpenChecked(const QString& path, qint64 maxBytes, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        *error = KindError(info.st_mode);
    } else if (info.st_size > maxBytes) {
        *error = SharedTexts::FileTooBigDetail(maxBytes);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}
} // namespace

std::optional<QByteArray> RegularFile::read(const QString& path, QString* error, qint64 maxBytes)
{
    const int fd = OpenChecked(path, maxBytes, error);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    for (;;) {
        const qsizetype had = bytes.size();
        bytes.resize(had + READ_PIECE_BYTES);
        const ssize_t got = ::read(fd, bytes.data() + had, size_t(READ_PIECE_BYTES));
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        bytes.resize(had + got);
        if (got == 0)
            break;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() > maxBytes) {
            *error = SharedTexts::FileTooBigDetail(maxBytes);
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

QString RegularFile::check(const QString& path, qint64 maxBytes)
{
    QString error;
    const int fd = OpenChecked(path, maxBytes, &error);
    if (fd >= 0)
        ::close(fd);
    return error;
}

void RegularFile::warnIfOpenToOthers(const QString& path, const QLoggingCategory& (*category)())
{
    struct stat info
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    if ((info.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return;
    qCWarning(category).noquote() << SharedTexts::OpenSecretDetail(
        path, QStringLiteral("%1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
}
