#include "singleinstance.h"

#include "sharedtexts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {
constexpr int DIGEST_CHARACTERS = 16;
const QString LOCK_SUFFIX = QStringLiteral(".lock");

QString RuntimeDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
}
} // namespace

SingleInstance::SingleInstance(const QString& name)
{
    m_path = RuntimeDirectory() + QLatin1Char('/') + name + LOCK_SUFFIX;
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // only a dead holder makes a lock stale
}

SingleInstance::SingleInstance(const QString& name, const QString& file,
                               const QString& sharedDirectory)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    // Beside the file, a window of one user and the service of another see the same lock.
    if (QFileInfo(QFileInfo(path).absolutePath()).isWritable()) {
        // Hidden, so that it is not taken for one of the file's own temporaries.
        const QFileInfo target(path);
        m_path = target.absolutePath() + QStringLiteral("/.") + target.fileName() + LOCK_SUFFIX;
    } else {
        const QByteArray digest =
            QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
        m_path = sharedDirectory + QLatin1Char('/') + name + QLatin1Char('-') +
                 QString::fromLatin1(digest.left(DIGEST_CHARACTERS)) + LOCK_SUFFIX;
        const QFileInfo shared(sharedDirectory);
        if (!shared.isDir() || !shared.isWritable())
            m_error =
                SharedTexts::NoLockPlaceMessage(QFileInfo(path).absolutePath(), sharedDirectory);
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (!m_error.isEmpty())
        return false;
    return m_lock->isLocked() || m_lock->tryLock(0);
}
