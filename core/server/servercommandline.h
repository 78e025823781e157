#pragma once

#include "serversettings.h"

#include <QString>
#include <optional>

class QCoreApplication;

// The server's command line: --headless and the options that override its configuration file.
struct ServerCommandLine
{
    static constexpr int EXIT_USAGE = 1; // a bad value, as for an unknown option

    bool headless = false;
    QString configPath; // --config; empty: ServerSettings::DefaultPath
    std::optional<quint16> port;
    std::optional<QString> mqttUrl;
    std::optional<QString> mqttUser;
    std::optional<QString> mqttPasswordFile;
    std::optional<QString> site;

    // True when the program must run without a display: headless, or only printing help or
    // the version. Looked at before any application object exists.
    static bool needsNoDisplay(int argc, char* argv[]);
    // Parses the application's arguments; --help, --version and errors end the process here.
    static ServerCommandLine parse(const QCoreApplication& app);

    // The configuration file with this line's options over it; nothing with the reason in
    // *error when the file or a value is unusable.
    std::optional<ServerSettings> settings(const QString& programDirectory, QString* error) const;
};
