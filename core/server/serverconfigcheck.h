#pragma once

#include <QString>

struct ServerCommandLine;

// The server's --check-config: reads the configuration the program would use, warns for each
// unknown key (with the nearest known one), bad value and unreadable file, and says what the
// server would do with it (port, broker, TLS).
class ServerConfigCheck
{
public:
    // The report for standard output in *text; 0 without warnings, 1 with any.
    static int Run(const ServerCommandLine& line, const QString& programDirectory, QString* text);
};
