#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running copy per program: a lock file in the user's runtime directory.
// The lock of a killed copy is taken over; a live holder is not.
class SingleInstance
{
public:
    // name: e.g. "quillon_terminal"; the lock is <runtime dir>/<name>.lock
    explicit SingleInstance(const QString& name);
    ~SingleInstance();

    // True when this copy holds the lock (the first copy), false when another copy runs.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
