#include "programdirectory.h"

#include "windowmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool ProgramDirectory::create(const QString& program, QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("cannot make a temporary directory: ") + m_dir.errorString();
        return false;
    }
    m_programPath = m_dir.filePath(QFileInfo(program).fileName());
    if (!QFile::copy(program, m_programPath)) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(program, m_programPath);
        return false;
    }
    // The window mode loads the program's window module from beside it.
    if (!WindowModule::copyBeside(program, m_programPath, error))
        return false;
    // The runtime directory must belong to the user alone, or Qt refuses it.
    if (!QDir(m_dir.path()).mkdir(RUNTIME) ||
        !QFile::setPermissions(runtimeDirectory(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot make the runtime directory ") + runtimeDirectory();
        return false;
    }
    return true;
}

bool ProgramDirectory::writeFile(const QString& name, const QByteArray& contents, QString* error)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        *error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    return true;
}
