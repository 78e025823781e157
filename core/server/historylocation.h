#pragma once

#include <QString>
#include <optional>

// Where the server's history is kept: an SQLite file (the default, in the state directory) or
// a PostgreSQL database that several servers of a site share.
struct HistoryLocation
{
    static constexpr int POSTGRES_PORT = 5432;
    static inline const QString FILE_NAME = QStringLiteral("history.sqlite");

    enum class Engine
    {
        Sqlite,
        Postgres,
    };
    Engine engine = Engine::Sqlite;
    QString path; // SQLite: the file
    QString host; // PostgreSQL: a host name, an address, or a directory of its unix socket
    int port = POSTGRES_PORT;
    QString user;
    QString database;
    QString password; // from the password file, never from the setting itself

    // $XDG_STATE_HOME/quillon/history.sqlite (the state directory of the service).
    static QString defaultPath();
    // "" (the default file), an absolute path, sqlite:PATH, or
    // postgresql://USER@HOST[:PORT]/DATABASE (HOST may be ?host=/socket/directory instead).
    // A relative path is taken beside the configuration file in baseDirectory. Nothing with
    // the reason in *error for any other form.
    static std::optional<HistoryLocation> parse(const QString& database,
                                                const QString& baseDirectory, QString* error);
    // For messages: the file, or postgresql://user@host:port/database without a password.
    QString describe() const;
};
