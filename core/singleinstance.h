#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running copy per program, or per file a program works on: a lock file in the user's
// runtime directory, or one place for the file that every user's copy shares. The lock of a
// killed copy is taken over; a live holder is not.
class SingleInstance
{
public:
    // name: e.g. "quillon_terminal"; the lock is <runtime dir>/<name>.lock
    explicit SingleInstance(const QString& name);
    // The directory the package makes for the locks of files in directories its users may not
    // write (group quillon may write it).
    static inline const QString SHARED_DIRECTORY = QStringLiteral("/run/quillon");

    // One copy per file, whichever user runs it: the lock is .<file name>.lock beside it when that
    // directory is writable, else <shared>/<name>-<digest of the file's path>.lock. Never a place
    // of one user's own, where another user's copy would not see it: with neither writable no
    // copy runs (lockError() says why).
    SingleInstance(const QString& name, const QString& file,
                   const QString& sharedDirectory = SHARED_DIRECTORY);
    ~SingleInstance();

    // True when this copy holds the lock (the first copy), false when another copy runs.
    bool acquire();
    QString lockPath() const { return m_path; }
    // Why no lock can be taken at all, or empty: then acquire() false means another copy runs.
    QString lockError() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
};
