#pragma once

class QString;

// The rows of the texts' golden tables: each holds a produced line beside the text it must be,
// byte for byte.
namespace TextRows {
void Columns();
void Row(const char* name, const QString& produced, const QString& expected);
void Compare();
} // namespace TextRows
