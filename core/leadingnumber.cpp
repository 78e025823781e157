#include "leadingnumber.h"

#include <QByteArray>
#include <cmath>
#include <limits>
#include <string>

namespace {
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}
} // namespace

double LeadingNumber(const QString& text)
{
    // Collect the characters that form the number, skipping blanks wherever they stand.
    std::string number;
    bool digits = false, point = false, exponent = false, exponentDigits = false;
    for (const QChar c : text) {
        if (IsBlank(c))
            continue;
        const char16_t u = c.unicode();
        const char prev = number.empty() ? '\0' : number.back();
        if (u >= u'0' && u <= u'9') {
            number.push_back(char(u));
            (exponent ? exponentDigits : digits) = true;
        } else if ((u == u'+' || u == u'-') && (number.empty() || prev == 'e')) {
            number.push_back(char(u));
        } else if (u == u'.' && !point && !exponent) {
            number.push_back('.');
            point = true;
        } else if ((u == u'e' || u == u'E' || u == u'd' || u == u'D') && digits && !exponent) {
            number.push_back('e');
            exponent = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (exponent && !exponentDigits) {
        // "12e" or "12e+" : the exponent never started.
        while (!number.empty() &&
               (number.back() == 'e' || number.back() == '+' || number.back() == '-'))
            number.pop_back();
    }
    // QByteArray reads with the C locale whatever the user's locale is.
    const double value = QByteArray::fromStdString(number).toDouble();
    return std::isfinite(value) ? value : 0;
}

double RoundHalfEven(double value)
{
    // The default floating-point rounding mode rounds halves to even.
    return std::nearbyint(value);
}

double LeadingWholeNumber(const QString& text)
{
    return RoundHalfEven(LeadingNumber(text));
}

QString DecimalText(double value)
{
    // Adding 0 turns -0 into 0.
    return QString::number(value + 0.0, 'g', std::numeric_limits<double>::digits10);
}
