/*
 * Converts between hex text, bytes and decimal text. The three readers of hex text share
 * HexDigitValue but treat its -1 differently: PMakeStrToBin takes it as a separator,
 * DigitPairsToBytes refuses the whole text, and StrHexToStr counts a zero digit.
 */
#include "hexcodec.h"

#include <algorithm>
#include <vector>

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
            // For "1A 2", the 1 waits, A completes 0x1A, the blank finds nothing waiting, and the
            // 2 is added after the loop: bytes 1A 02.
            out.append(char(pending * 16 + v));
            pending = -1;
        }
    }
    if (pending >= 0)
        out.append(char(pending));
    return out;
}

QByteArray DigitPairsToBytes(const QString& text)
{
    // An even length also keeps k + 1 inside the text below.
    if (text.size() % 2 != 0)
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype k = 0; k < text.size(); k += 2) {
        const int high = HexDigitValue(text.at(k));
        const int low = HexDigitValue(text.at(k + 1));
        if (high < 0 || low < 0)
            return QByteArray();
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

QString PMakeBinToStr(const QByteArray& bBuffer)
{
    return QString::fromLatin1(bBuffer.toHex().toUpper());
}

QString StrHexToStr(const QString& Chg_Data)
{
    // The value's decimal digits, lowest first: exact at any length, where a double would
    // round past 13 digits and overflow to "inf" past 256.
    std::vector<quint8> decimal{0};
    for (const QChar c : Chg_Data) {
        if (c == QLatin1Char(' '))
            continue;
        int carry = std::max(HexDigitValue(c), 0);
        // Multiplies the number so far by 16 and adds the new digit. For "FF", the first F leaves
        // 5, 1; the second gives 95, so 5 carry 9, then 25, so 5 carry 2, and the 2 is appended:
        // "255".
        for (quint8& digit : decimal) {
            const int value = digit * 16 + carry;
            digit = quint8(value % 10);
            carry = value / 10;
        }
        for (; carry > 0; carry /= 10)
            decimal.push_back(quint8(carry % 10));
    }
    QString text;
    text.reserve(qsizetype(decimal.size()));
    for (auto digit = decimal.rbegin(); digit != decimal.rend(); ++digit)
        text.append(QLatin1Char(char('0' + *digit)));
    return text;
}
