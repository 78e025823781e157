#pragma once

#include <QByteArray>
#include <QString>

// Hex text of frames and serial bytes, as the log lines and the command texts the server builds
// show them. The framers and the writes to sockets and ports work on the bytes themselves; a
// frame becomes text for its line.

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
