#pragma once

#include <QString>

// The terminal's --check-config: reads the Save.ini the program would use as its own reader
// does (GBK, sections and keys without blanks around "="), warns for each unknown section or
// key (with the nearest known one), each line its reader would trip over, each bad value and
// unreadable file, and says what the terminal would do (server, TLS, units and their devices).
class TerminalConfigCheck
{
public:
    // path: the configuration file; filesDirectory: where the COMn links are looked for. The
    // report for standard output in *text; 0 without warnings, 1 with any.
    static int run(const QString& path, const QString& filesDirectory, QString* text);
};
