#include "hexcodec.h"

#include <cmath>

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QByteArray PMakeStrToBin(const QString& sStr)
{
    QByteArray out;
    int pending = -1; // value of a lone digit waiting for its partner
    for (const QChar c : sStr) {
        const int v = HexDigitValue(c);
        if (v < 0) {
            if (pending >= 0)
                out.append(char(pending));
            pending = -1;
        } else if (pending < 0) {
            pending = v;
        } else {
            out.append(char(pending * 16 + v));
            pending = -1;
        }
    }
    if (pending >= 0)
        out.append(char(pending));
    return out;
}

QString PMakeBinToStr(const QByteArray& bBuffer)
{
    return QString::fromLatin1(bBuffer.toHex().toUpper());
}

QString StrHexToStr(const QString& Chg_Data)
{
    QString digits = Chg_Data;
    digits.remove(QLatin1Char(' '));
    double value = 0;
    double weight = 1;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        value += std::max(HexDigitValue(digits.at(i)), 0) * weight;
        weight *= 16;
    }
    // Exact up to 2^53; larger values are written in full all the same.
    return QString::number(value, 'f', 0);
}
