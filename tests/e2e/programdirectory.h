#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary program directory: a copy of one program, the files beside it, and a runtime
// directory of its own for the single-copy lock.
class ProgramDirectory
{
public:
    // Copies program into a fresh directory; false with a reason in *error.
    bool create(const QString& program, QString* error);
    // Writes a file beside the program, bytes unchanged.
    bool writeFile(const QString& name, const QByteArray& contents, QString* error);

    QString path() const { return m_dir.path(); }
    QString programPath() const { return m_programPath; }
    QString runtimeDirectory() const { return m_dir.filePath(RUNTIME); }

private:
    static inline const QString RUNTIME = QStringLiteral("runtime");
    QTemporaryDir m_dir;
    QString m_programPath;
};
