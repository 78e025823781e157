#pragma once

#include <QByteArray>
#include <QString>

// Frames are handled as hex text inside the programs and become bytes only at the socket.

// Hex text to bytes, tolerant: any run of non-digits separates bytes, a lone digit is a byte.
QByteArray PMakeStrToBin(const QString& sStr);
// Hex text of whole digit pairs to bytes, strict: an empty array for any other text.
QByteArray DigitPairsToBytes(const QString& text);
// Bytes to upper-case hex text, two digits per byte, no separators.
QString PMakeBinToStr(const QByteArray& bBuffer);
// Hex text to decimal text, exact at any length; blanks are dropped, other non-digits count as 0
// but keep their place.
QString StrHexToStr(const QString& Chg_Data);
// The value of one hex digit, or -1 for any other character.
int HexDigitValue(QChar c);
