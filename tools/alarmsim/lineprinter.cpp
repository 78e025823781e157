/*
 * Encodes a line as UTF-8, adds the newline and writes it to stdout or stderr, flushing each time.
 */
#include "lineprinter.h"

#include <cstdio>

namespace {
void Print(std::FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void PrintLine(const QString& line)
{
    Print(stdout, line);
}

void PrintError(const QString& line)
{
    Print(stderr, line);
}
