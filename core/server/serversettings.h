#pragma once

#include "linktls.h"
#include "server/historylocation.h"
#include "server/historystore.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// The server's configuration file (QSettings INI): listener, MQTT broker, site and topics.
// Members left as they are give the behaviour of a server without a file.
struct ServerSettings
{
    static constexpr quint16 DEFAULT_PORT = 50000;
    static constexpr quint16 MQTT_PORT = 1883;
    static constexpr quint16 MQTTS_PORT = 8883;
    static inline const QString FILE_NAME = QStringLiteral("quillon_server.conf");
    static inline const QString DEFAULT_DISCOVERY_PREFIX = QStringLiteral("homeassistant");

    // Where the broker is: mqtt://HOST:PORT or mqtts://HOST:PORT (TLS).
    struct Broker
    {
        QString host;
        quint16 port = MQTT_PORT;
        bool tls = false;
    };

    bool fromFile = false; // a file was read: its settings apply to the window too
    static constexpr int DEFAULT_MAX_COMMAND_AGE_MS = 10000;

    QString path; // the file read, for messages
    quint16 port = DEFAULT_PORT;
    bool listenAtStart = false;

    QString mqttUrl; // empty: no MQTT hub
    QString mqttUser;
    // The files below, named in the file, are relative to it (ConfigFilePath), on the command
    // line relative to the working directory.
    QString mqttPasswordFile; // the password itself never stands in the file or the command line
    QString mqttCaFile;       // mqtts: the CA that signed the broker; empty: the system's
    QString mqttCertFile;     // mqtts: the hub's own certificate and key, both or neither
    QString mqttKeyFile;
    QString site;                                       // empty: this host's name
    QString topicPrefix;                                // empty: quillon/<site>
    QString discoveryPrefix = DEFAULT_DISCOVERY_PREFIX; // empty: no Home Assistant discovery
    // A command the broker kept for the hub while it was away runs only if the hub was away for
    // less than this ([MQTT] MaxCommandAge, seconds).
    int maxCommandAgeMs = DEFAULT_MAX_COMMAND_AGE_MS;

    // The history ([History] Database, PasswordFile, Days, MaxMegabytes).
    HistoryLocation history = DefaultHistory();
    QString historyPasswordFile; // PostgreSQL: its first line is the password
    int historyDays = HistoryStore::DEFAULT_DAYS;
    qint64 historyMaxBytes = HistoryStore::DEFAULT_MAX_BYTES;

    // The link's TLS ([TLS] Cert, Key, CA, CRL relative to the file, Only): none, plain only.
    LinkTls::Files tlsFiles;
    bool tlsOnly = false;
    // What a new alert sounds ([Alerts] Sound): empty nothing, "bell" the system bell, else a
    // command run by /bin/sh.
    QString alertSound;
    static inline const QString SOUND_BELL = QStringLiteral("bell");

    // [Log] File: the program's own daily file beside the journal. Default: on, but off when
    // standard error is the journal, which keeps the record already.
    bool logFile = true;
    // [Log] DailyMegabytes: a day's file at most. 50 commands/s all day, one line of at most
    // 200 B each, is 864 MB; the rest is room for the connections' and health lines.
    static constexpr qint64 DEFAULT_LOG_DAILY_MEGABYTES = 1024;
    // [Log] TotalMegabytes: all of the server's daily files (the 30 days' at most), today's
    // whole cap counted; the oldest go first past it. A year of such days stays within it.
    static constexpr qint64 DEFAULT_LOG_TOTAL_MEGABYTES = 10240;
    qint64 logDailyBytes = DEFAULT_LOG_DAILY_MEGABYTES << 20;
    qint64 logTotalBytes = DEFAULT_LOG_TOTAL_MEGABYTES << 20;

    // The configuration file looked for without --config: /etc/quillon/ for the packaged
    // program under /opt/quillon, $XDG_CONFIG_HOME/quillon/ (~/.config/quillon/) otherwise.
    static QString DefaultPath(const QString& programDirectory);

    // Reads path; a missing file gives the defaults unless required. Nothing with the
    // reason in *error when the file cannot be read or a value is wrong.
    static std::optional<ServerSettings> Load(const QString& path, bool required, QString* error);

    // Every key the file may hold, "Section/Key" as QSettings names them.
    static QStringList KnownKeys();
    // true/false, 1/0, yes/no, on/off in any letter case; nothing for any other text.
    static std::optional<bool> ParseBoolean(const QString& text);

    // Empty when the values fit together, else what is wrong.
    QString Check() const;
    // "mqtt://host:1883" and the like; nothing for any other form.
    static std::optional<Broker> ParseBroker(const QString& url);
    // The site's name as it goes into topics: the host name when none is set.
    QString siteName() const;
    QString prefix() const;
    // The history's location with its password read; nothing with the reason in *error.
    std::optional<HistoryLocation> historyWithPassword(QString* error) const;
    static HistoryLocation DefaultHistory();
    // The password from mqttPasswordFile (first line); nothing with the reason in *error.
    std::optional<QString> readPassword(QString* error) const;
};
