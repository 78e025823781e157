#include "configfilepath.h"

#include <QDir>
#include <QFileInfo>

QString ConfigFilePath(const QString& configFile, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    return QDir::cleanPath(QFileInfo(configFile).absoluteDir().absoluteFilePath(trimmed));
}
