#pragma once

#include <QString>

// The number at the start of a typed text: blanks are skipped, reading stops at the first
// character that cannot belong to a number, a text without a number gives 0.
double LeadingNumber(const QString& text);
// The same number taken to the nearest whole value, halves to the even one.
double LeadingWholeNumber(const QString& text);
// Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);
// A number as decimal text: "9600" for 9600, "50000.5" for 50000.5, "0" for -0.
QString DecimalText(double value);
