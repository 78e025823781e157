#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A whole file's bytes for tests and fuzz targets: read (empty when it cannot be read) and
// written anew (false unless every byte was written).
inline QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}
