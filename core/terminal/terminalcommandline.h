#pragma once

#include <QString>

class QCoreApplication;

// The terminal's command line: --headless, --config PATH, --connect, --help and --version.
struct TerminalCommandLine
{
    bool headless = false;
    bool connect = false;
    QString configPath; // empty: "Save.ini" beside the program

    // Where System.tmp and the COMn links are: beside the configuration file.
    QString filesDirectory() const;

    // True when the program must run without a display: headless, or only printing help or
    // the version. Looked at before any application object exists.
    static bool needsNoDisplay(int argc, char* argv[]);
    // Parses the application's arguments; --help, --version and errors end the process here.
    static TerminalCommandLine parse(const QCoreApplication& app);
};
