#pragma once

#include <QString>
#include <QStringList>

struct ServerCommandLine;

// The server's --check-config: reads the configuration the program would use, warns for each
// unknown key (with the nearest known one), bad value and unreadable file, and says what the
// server would do with it (port, broker, TLS).
class ServerConfigCheck
{
public:
    // The report for standard output in *text; 0 without warnings, 1 with any.
    static int run(const ServerCommandLine& line, const QString& programDirectory, QString* text);
    // The faults of the file's own keys (unknown keys, values the reader takes in some other
    // way), for the program to warn of at its start; empty for a file without them.
    static QStringList keyWarnings(const QString& path);
};
