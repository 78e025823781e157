/*
 * Formats moments by the system locale, or by fixed patterns when that locale is C. Both combined
 * forms start with RegionalShortDate(), so their date parts agree.
 */
#include "regionaldatetime.h"

#include <QDateTime>
#include <QLocale>

namespace {
// Single letters mean no padding: 4 March 2026 at 01:05:09 gives 2026/3/4 and 1:05:09.
const QString HOME_SHORT_DATE = QStringLiteral("yyyy/M/d");
const QString HOME_LONG_TIME = QStringLiteral("H:mm:ss");

bool hasRegionalSettings(const QLocale& locale)
{
    return locale.language() != QLocale::C;
}
} // namespace

QString RegionalShortDate(const QDateTime& moment)
{
    const QLocale locale = QLocale::system();
    return hasRegionalSettings(locale) ? locale.toString(moment.date(), QLocale::ShortFormat)
                                       : moment.date().toString(HOME_SHORT_DATE);
}

QString RegionalDateLongTime(const QDateTime& moment)
{
    const QLocale locale = QLocale::system();
    const QString time = hasRegionalSettings(locale)
                             ? locale.toString(moment.time(), QLocale::LongFormat)
                             : moment.time().toString(HOME_LONG_TIME);
    return RegionalShortDate(moment) + QLatin1Char(' ') + time;
}

QString RegionalGeneralDateTime(const QDateTime& moment)
{
    // The time keeps the fixed 24-hour pattern even where the date follows the locale.
    return RegionalShortDate(moment) + QLatin1Char(' ') + moment.time().toString(HOME_LONG_TIME);
}
