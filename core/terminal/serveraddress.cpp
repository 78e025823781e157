#include "terminal/serveraddress.h"

#include "terminal/terminaltexts.h"

#include <QStringList>

namespace {
using namespace TerminalTexts;
constexpr int MIN_DOTS = 3;
constexpr int MAX_FIELD_VALUE = 255;

// A part of the address as an 8-bit unsigned number; blanks around the digits are allowed.
ServerAddress::Result ToByte(const QString& part, int* value)
{
    QString digits = part.trimmed();
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return {ServerAddress::ERROR_TYPE_MISMATCH, TYPE_MISMATCH, {}};
    int number = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {ServerAddress::ERROR_TYPE_MISMATCH, TYPE_MISMATCH, {}};
        // Saturate above the range: the value only has to be known to be too large.
        number = qMin(number * 10 + (c.unicode() - u'0'), MAX_FIELD_VALUE + 1);
    }
    if (negative && number != 0)
        return {ServerAddress::ERROR_OVERFLOW, OVERFLOW_ERROR, {}};
    if (number > MAX_FIELD_VALUE)
        return {ServerAddress::ERROR_OVERFLOW, OVERFLOW_ERROR, {}};
    *value = number;
    return {};
}
} // namespace

QString ServerAddress::Result::text() const
{
    QStringList parts;
    for (const int field : fields)
        parts.append(QString::number(field));
    return parts.join(QLatin1Char('.'));
}

ServerAddress::Result ServerAddress::Parse(const QString& text)
{
    if (CountIF(text, QStringLiteral(".")) < MIN_DOTS)
        return {ERROR_FORMAT, FORMAT_ERROR, {}};
    const QStringList parts = text.split(QLatin1Char('.'));
    Result result;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const Result error = ToByte(parts.at(i), &result.fields[size_t(i)]);
        if (error.isError())
            return error;
    }
    return result;
}

int ServerAddress::CountIF(const QString& lzExpr, const QString& nChar)
{
    if (nChar.isEmpty())
        return 0;
    return int(lzExpr.count(nChar.at(0)));
}
