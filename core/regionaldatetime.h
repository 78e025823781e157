#pragma once

#include <QString>

class QDateTime;

// A date with its time as the user's regional settings write them: the short date, one blank,
// the long time (without a time zone). Without regional settings (the C locale) the numeric
// form of the programs' home locale is used, so the text stays short.
QString RegionalDateTime(const QDateTime& moment);
// The long time form of a locale's time format: the time zone dropped.
QString LongTimeFormatWithoutZone(const QString& format);
