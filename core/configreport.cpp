#include "configreport.h"

#include "configchecktexts.h"

#include <QFile>
#include <QFileInfo>

using namespace ConfigCheckTexts;

bool ConfigReport::checkReadable(const QString& keyText, const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        warn(FileWarning(keyText, NotFoundWarning(path)));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(FileWarning(keyText, UnreadableWarning(path, file.errorString())));
        return false;
    }
    return true;
}

QString ConfigReport::text(const QString& firstLine) const
{
    QString out = firstLine + QLatin1Char('\n');
    for (const QString& warning : m_warnings)
        out += WarningLine(warning) + QLatin1Char('\n');
    for (const QString& line : m_plan)
        out += line + QLatin1Char('\n');
    out += SummaryLine(int(m_warnings.size())) + QLatin1Char('\n');
    return out;
}
