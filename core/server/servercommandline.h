#pragma once

#include "server/historyrecords.h"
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
    QString configPath;       // --config; empty: ServerSettings::defaultPath
    std::optional<quint16> port;
    std::optional<QString> mqttUrl;
    std::optional<QString> mqttUser;
    std::optional<QString> mqttPasswordFile;
    std::optional<QString> site;
    std::optional<QString> forget;  // --forget NAME: a one-off request to the running hub
    ServerTlsOptions::Settings tls; // --tls-*: over the file's [TLS] section
    bool history = false;           // --history: print the history and exit
    HistoryFilter historyFilter;    // --since, --until, --terminal, --unit, --outcome
    bool csv = false;               // --csv
    bool events = false;            // --events: the events instead of the commands
    // The service's own store, read by --history when the user has none of their own.
    static inline const QString SERVICE_HISTORY =
        QStringLiteral("/var/lib/quillon-server/quillon/history.sqlite");

    // Parses argv before any application object exists; returns the exit status when the
    // program must end now (help, version or a usage error, said on standard error).
    static std::optional<int> parse(const QStringList& arguments, ServerCommandLine* line);

    // The configuration file with this line's options over it; nothing with the reason in
    // *error when the file or a value is unusable.
    std::optional<ServerSettings> settings(const QString& programDirectory, QString* error) const;

    // --history: the configured store's commands on standard output; the exit status.
    int printHistory(const ServerSettings& settings) const;
    // "2027-01-02", "2027-01-02 10:00[:00]", ISO 8601; a date alone is its first moment, or with
    // endOfDay its last.
    static std::optional<QDateTime> parseTime(const QString& text, bool endOfDay);
    // A HistoryOutcome code, or the text the viewer shows for it.
    static std::optional<QString> parseOutcome(const QString& text);
};
