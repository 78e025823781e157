/*
 * Joins a date and a time into one text in the system locale's formats, after cutting the zone
 * from the long time format.
 */
#include "regionaldatetime.h"

#include <QDateTime>
#include <QLocale>

namespace {
const QString HOME_SHORT_DATE = QStringLiteral("yyyy/M/d");
const QString HOME_LONG_TIME = QStringLiteral("H:mm:ss");
constexpr QChar ZONE = u't';
constexpr QChar QUOTE = u'\'';
} // namespace

QString LongTimeFormatWithoutZone(const QString& format)
{
    // The zone letter outside quoted text goes, with the blank that joined it.
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        // The mark flips the state and is itself kept; a doubled quote flips twice and leaves it
        // as it was.
        if (c == QUOTE)
            quoted = !quoted;
        if (!quoted && c == ZONE)
            continue;
        out += c;
    }
    // For "H:mm:ss t" the loop leaves a trailing blank, which goes here: "H:mm:ss".
    return out.simplified();
}

QString RegionalDateTime(const QDateTime& moment)
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return moment.date().toString(HOME_SHORT_DATE) + QLatin1Char(' ') +
               moment.time().toString(HOME_LONG_TIME);
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(),
                           LongTimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}
