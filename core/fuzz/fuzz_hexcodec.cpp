// Fuzz target: the hex text codec on any text and any bytes.
#include "fuzzcheck.h"
#include "hexcodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {
constexpr int EXACT_DIGITS = 13; // hex digits a double holds exactly (52 bits)

bool isUpperHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Checks rules that hold for any text, hex or not: the byte count is bounded, digit values stay in
// range, and the decimal text is well formed.
void checkText(const QString& text)
{
    FuzzCheck(PMakeStrToBin(text).size() <= text.size(), "more bytes than characters");
    for (const QChar c : text) {
        const int value = HexDigitValue(c);
        // -1 marks a character that is no hex digit.
        FuzzCheck(value >= -1 && value <= 15, "digit value out of range");
    }

    const QString decimal = StrHexToStr(text);
    FuzzCheck(!decimal.isEmpty(), "empty decimal text");
    for (const QChar c : decimal)
        FuzzCheck(c >= QLatin1Char('0') && c <= QLatin1Char('9'), "decimal text with a non-digit");
    // Zero itself is the one text that may start with 0.
    FuzzCheck(decimal == QStringLiteral("0") || !decimal.startsWith(QLatin1Char('0')),
              "decimal text with a leading zero");
    // Blanks are dropped before counting and converting, so they neither use up exact digits nor
    // shift the value.
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.size() <= EXACT_DIGITS) {
        quint64 value = 0;
        // A non-digit counts as 0 but still takes a place: 1G gives 1 * 16 + 0 = 16. Without
        // max(), its -1 would wrap to a huge unsigned number.
        for (const QChar c : digits)
            value = value * 16 + quint64(std::max(HexDigitValue(c), 0));
        FuzzCheck(decimal == QString::number(value), "decimal text differs from the exact value");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Bytes to text and back.
    const QString hex = PMakeBinToStr(bytes);
    FuzzCheck(hex.size() == 2 * bytes.size(), "not two digits per byte");
    FuzzCheck(std::all_of(hex.begin(), hex.end(), isUpperHex), "not upper-case hex");
    FuzzCheck(PMakeStrToBin(hex) == bytes, "bytes do not survive the round trip");
    // Puts a blank after every pair, the last one included: 0AFF becomes "0A FF ".
    QString spaced;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        spaced += hex.mid(i, 2) + QLatin1Char(' ');
    FuzzCheck(PMakeStrToBin(spaced) == bytes, "blanks between pairs change the bytes");
    FuzzCheck(PMakeStrToBin(hex.toLower()) == bytes, "lower case changes the bytes");

    // The same bytes as text, one character per byte and as UTF-16 (any code unit).
    checkText(QString::fromLatin1(bytes));
    // Two bytes make one code unit, so an odd last byte is left out. Unpaired surrogates can occur
    // and must be coped with too.
    checkText(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    return 0;
}
