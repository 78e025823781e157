#include "windowmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

WindowModule::WindowModule(const QString& programName, const QString& programPath)
    : m_path(QFileInfo(programPath.isEmpty() ? runningProgram() : programPath)
                 .dir()
                 .filePath(fileName(programName)))
{
}

void* WindowModule::entry(const char* symbol)
{
    if (!m_handle) {
        // An absolute path, never a search: no library path of the environment chooses it.
        m_handle =
            dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle) {
            m_error = QString::fromLocal8Bit(dlerror());
            return nullptr;
        }
    }
    dlerror();
    void* found = dlsym(m_handle, symbol);
    if (!found)
        m_error = QString::fromLocal8Bit(dlerror());
    return found;
}

QString WindowModule::fileName(const QString& programName)
{
    return programName + QStringLiteral("_window.so");
}

QString WindowModule::runningProgram()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

bool WindowModule::copyBeside(const QString& program, const QString& target, QString* error)
{
    const QString fileName = WindowModule::fileName(QFileInfo(program).fileName());
    const QString from = QFileInfo(program).dir().filePath(fileName);
    if (!QFileInfo::exists(from))
        return true;
    const QString to = QFileInfo(target).dir().filePath(fileName);
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    return true;
}
