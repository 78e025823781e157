#pragma once

#include <QString>
#include <array>

// The rule a text must follow to be taken as the server's address: at least three dots, and
// before the fourth a whole number 0 to 255 in each part, blanks around it allowed. The window's
// address field and the headless start both take an address by it.
class ServerAddress
{
public:
    static constexpr int FIELD_COUNT = 4;
    // Why a text was refused; number 0 means it was taken.
    static constexpr int ERROR_FORMAT = 102;
    // The numbers of the number conversion: not a number, and outside 0 to 255.
    static constexpr int ERROR_TYPE_MISMATCH = 13;
    static constexpr int ERROR_OVERFLOW = 6;

    struct Result
    {
        int number = 0;
        QString description;
        std::array<int, FIELD_COUNT> fields{};
        bool isError() const { return number != 0; }
        // The four fields in decimal joined by ".".
        QString text() const;
    };

    static Result parse(const QString& text);
    // How often the first character of nChar occurs in lzExpr.
    static int CountIF(const QString& lzExpr, const QString& nChar);
};
