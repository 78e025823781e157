#pragma once

#include "server/serversettings.h"
#include "server/servertlsoptions.h"

#include <QString>
#include <QStringList>
#include <optional>

// The server's command line: --headless and the options that override its configuration file.
struct ServerCommandLine
{
    static constexpr int EXIT_USAGE = 2; // an unknown option, a stray argument or a bad value

    bool headless = false;
    bool checkConfig = false; // --check-config: report on the configuration and end
    QString configPath;       // --config; empty: ServerSettings::DefaultPath
    std::optional<quint16> port;
    std::optional<QString> mqttUrl;
    std::optional<QString> mqttUser;
    std::optional<QString> mqttPasswordFile;
    std::optional<QString> site;
    ServerTlsOptions::Settings tls; // --tls-*: over the file's [TLS] section

    // Parses argv before any application object exists; returns the exit status when the
    // program must end now (help, version or a usage error, said on standard error).
    static std::optional<int> parse(const QStringList& arguments, ServerCommandLine* line);

    // The configuration file with this line's options over it; nothing with the reason in
    // *error when the file or a value is unusable.
    std::optional<ServerSettings> settings(const QString& programDirectory, QString* error) const;
};
