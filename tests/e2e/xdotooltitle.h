#pragma once

#include <QString>

// The pattern for `xdotool search --name` that matches exactly this window title: xdotool reads
// it as a POSIX extended expression, so its special characters are escaped.
inline QString XdotoolExactTitle(const QString& title)
{
    static const QString special = QStringLiteral(".[]()*+?^$|\\{}");
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (special.contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}
