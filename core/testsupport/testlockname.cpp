/*
 * Joins prefix, process id and a call counter: prefix a in process 120 gives a_120_1, then
 * a_120_2.
 */
#include "testlockname.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

QString UniqueTestLockName(const QString& prefix)
{
    static QTemporaryDir runtime;
    // Initialised once, before the first name is returned, so later calls leave the environment
    // alone.
    static const bool set = [] {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }();
    Q_UNUSED(set);
    static int counter = 0;
    return QStringLiteral("%1_%2_%3")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}
