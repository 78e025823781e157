#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <optional>

// Reads a file that a configuration names as a file only: a regular file under a size bound,
// opened without blocking. A device, a FIFO, a directory or a huge file is one error saying why,
// never a read without end or a start that hangs.
class RegularFile
{
public:
    static constexpr qint64 MAX_BYTES = 1024 * 1024; // bytes a configured file may hold

    // The whole file; nothing, with why (without the path) in *error, when it cannot be read or
    // is no small regular file.
    static std::optional<QByteArray> read(const QString& path, QString* error,
                                          qint64 maxBytes = MAX_BYTES);
    // The same checks without reading, for a file another library opens; empty when fine.
    static QString check(const QString& path, qint64 maxBytes = MAX_BYTES);
    // A key or password file its group or others may read is warned of, in the lasting log
    // under category.
    static void warnIfOpenToOthers(const QString& path, const QLoggingCategory& (*category)());
};
