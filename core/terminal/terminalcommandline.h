#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The terminal's command line: --headless, --config PATH, --connect, --test N MODE, --help and
// --version. Read before any application object exists, so that no display is needed for it.
struct TerminalCommandLine
{
    bool headless = false;
    bool connect = false;
    QString configPath;       // empty: "Save.ini" beside the program
    int testUnit = 0;         // --test: the alarm unit 1 to 8; 0 when not testing
    int testMode = -1;        // --test: the command, 0 to 5 in button order
    bool verbose = false;     // --verbose: --test writes its log to standard error too
    bool checkConfig = false; // --check-config: report on the configuration and end

    bool needsNoDisplay() const { return headless || testUnit != 0 || checkConfig; }
    // Where System.tmp and the COMn links are: beside the configuration file. programDir: the
    // program's own directory, where Save.ini is when no --config is given.
    QString filesDirectory(const QString& programDir) const;
    // The configuration file in use: --config's, else Save.ini in programDir, or in
    // /var/opt/quillon/terminal for the package's program in /opt/quillon/terminal.
    QString configFile(const QString& programDir) const;

    // Parses argv; returns the exit status when the program must end now (help, version or a
    // usage error, its message printed), else nothing and *line filled in.
    static std::optional<int> parse(const QStringList& arguments, TerminalCommandLine* line);
};
