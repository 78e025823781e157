#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running copy per program, or per file a program works on: a lock file in the user's
// runtime directory, or beside the file. The lock of a killed copy is taken over; a live holder
// is not.
class SingleInstance
{
public:
    // name: e.g. "quillon_terminal"; the lock is <runtime dir>/<name>.lock
    explicit SingleInstance(const QString& name);
    // One copy per file, whichever user runs it: the lock is .<file name>.lock beside it when that
    // directory is writable, else <runtime dir>/<name>-<digest of the file's path>.lock.
    SingleInstance(const QString& name, const QString& file);
    ~SingleInstance();

    // True when this copy holds the lock (the first copy), false when another copy runs.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
