#include "server/serversettings.h"

#include "configfilepath.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "regularfile.h"
#include "server/servertexts.h"
#include "sharedtexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <utility>

namespace {
const QString PACKAGE_PREFIX = QStringLiteral("/opt/quillon/");
const QString SYSTEM_DIRECTORY = QStringLiteral("/etc/quillon");
constexpr qint64 LOG_MEGABYTES_MAX = 10000000;

// A boolean of the file takes only the words the README names; anything else is an error
// naming the key (Qt would take "no" and "off" for true).
bool ReadBoolean(const QSettings& ini, const QString& key, bool* value, QString* error)
{
    if (!ini.contains(key))
        return true;
    if (const std::optional<bool> word = ServerSettings::ParseBoolean(ini.value(key).toString())) {
        *value = *word;
        return true;
    }
    *error = ServerTexts::BadBooleanMessage(ini.group(), key, ini.value(key).toString());
    return false;
}

// MQTT topic levels must not hold wildcards or separators.
QString TopicSafe(QString text)
{
    // Trimmed first, so that outer blanks vanish instead of turning into underscores: " Plant 1/A
    // " becomes "Plant_1_A".
    text = text.trimmed();
    for (QChar& c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.isSpace())
            c = QLatin1Char('_');
    }
    return text;
}
} // namespace

QString ServerSettings::DefaultPath(const QString& programDirectory)
{
    // cleanPath() takes the trailing slash off again, so the package directory itself needs the
    // second comparison: "/opt/quillon/bin" meets the first, "/opt/quillon" only the second, and
    // "/opt/quillon2" neither.
    if (QDir::cleanPath(programDirectory + QLatin1Char('/')).startsWith(PACKAGE_PREFIX) ||
        programDirectory == PACKAGE_PREFIX.chopped(1))
        return SYSTEM_DIRECTORY + QLatin1Char('/') + FILE_NAME;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one, as the XDG convention has it.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/quillon/") + FILE_NAME;
}

std::optional<ServerSettings> ServerSettings::Load(const QString& path, bool required,
                                                   QString* error)
{
    ServerSettings settings;
    settings.path = path;
    settings.logFile = !LastingLog::StandardErrorIsJournal();
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!required)
            return settings;
        *error = SharedTexts::ConfigNotFoundMessage(path);
        return std::nullopt;
    }
    // Read once as a small regular file: a device or FIFO named here must not hang the start.
    if (QString why; !RegularFile::Read(path, &why)) {
        *error = SharedTexts::ConfigUnreadableMessage(path, why);
        return std::nullopt;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = ServerTexts::NotAnIniFileMessage(path);
        return std::nullopt;
    }
    settings.fromFile = true;
    ini.beginGroup(QStringLiteral("Server"));
    if (ini.contains(QStringLiteral("Port"))) {
        bool ok = false;
        const uint port = ini.value(QStringLiteral("Port")).toString().trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            *error = ServerTexts::BadPortSettingMessage(path);
            return std::nullopt;
        }
        settings.port = quint16(port);
    }
    if (!ReadBoolean(ini, QStringLiteral("ListenAtStart"), &settings.listenAtStart, error)) {
        *error = ServerTexts::InFileMessage(path, *error);
        return std::nullopt;
    }
    ini.endGroup();

    // Every file key names its file relative to this file.
    const auto file = [&ini, &path](const QString& key) {
        return ConfigFilePath(path, ini.value(key).toString());
    };
    ini.beginGroup(QStringLiteral("Alerts"));
    settings.alertSound = ini.value(QStringLiteral("Sound")).toString().trimmed();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("MQTT"));
    settings.mqttUrl = ini.value(QStringLiteral("Broker")).toString().trimmed();
    settings.mqttUser = ini.value(QStringLiteral("User")).toString();
    settings.mqttPasswordFile = file(QStringLiteral("PasswordFile"));
    settings.mqttCaFile = file(QStringLiteral("CaFile"));
    settings.mqttCertFile = file(QStringLiteral("CertFile"));
    settings.mqttKeyFile = file(QStringLiteral("KeyFile"));
    settings.site = ini.value(QStringLiteral("Site")).toString();
    settings.topicPrefix = ini.value(QStringLiteral("TopicPrefix")).toString().trimmed();
    settings.discoveryPrefix =
        ini.value(QStringLiteral("DiscoveryPrefix"), DEFAULT_DISCOVERY_PREFIX).toString().trimmed();
    bool isNumber = false;
    const double age = ini.value(QStringLiteral("MaxCommandAge")).toDouble(&isNumber);
    if (isNumber && age >= 0)
        settings.maxCommandAgeMs = int(qMin(age, 86400.0) * 1000);
    ini.endGroup();

    ini.beginGroup(QStringLiteral("History"));
    {
        QString bad;
        const std::optional<HistoryLocation> history = HistoryLocation::Parse(
            ini.value(QStringLiteral("Database")).toString(), info.absolutePath(), &bad);
        if (!history) {
            *error = ServerTexts::InFileMessage(path, bad);
            return std::nullopt;
        }
        settings.history = *history;
        settings.historyPasswordFile = file(QStringLiteral("PasswordFile"));
        const auto number = [&ini](const QString& key, qint64 low, qint64 high,
                                   qint64 fallback) -> std::optional<qint64> {
            if (!ini.contains(key))
                return fallback;
            bool ok = false;
            const qint64 value = ini.value(key).toString().trimmed().toLongLong(&ok);
            return ok && value >= low && value <= high ? std::optional<qint64>(value)
                                                       : std::nullopt;
        };
        const std::optional<qint64> days =
            number(QStringLiteral("Days"), 1, 100000, settings.historyDays);
        if (!days) {
            *error = ServerTexts::InFileMessage(
                path,
                ServerTexts::BadHistoryDaysMessage(ini.value(QStringLiteral("Days")).toString()));
            return std::nullopt;
        }
        settings.historyDays = int(*days);
        const std::optional<qint64> megabytes =
            number(QStringLiteral("MaxMegabytes"), 1, 10000000, settings.historyMaxBytes >> 20);
        if (!megabytes) {
            *error = ServerTexts::InFileMessage(
                path, ServerTexts::BadHistoryMegabytesMessage(
                          ini.value(QStringLiteral("MaxMegabytes")).toString()));
            return std::nullopt;
        }
        settings.historyMaxBytes = *megabytes << 20;
    }
    ini.endGroup();

    ini.beginGroup(QStringLiteral("TLS"));
    settings.tlsFiles = {file(QStringLiteral("Cert")), file(QStringLiteral("Key")),
                         file(QStringLiteral("CA")), file(QStringLiteral("CRL"))};
    if (!ReadBoolean(ini, QStringLiteral("Only"), &settings.tlsOnly, error)) {
        *error = ServerTexts::InFileMessage(path, *error);
        return std::nullopt;
    }
    ini.endGroup();
    // Files the broker library opens itself are looked at first, as the others are when read.
    for (const QString& named : {settings.mqttPasswordFile, settings.mqttCaFile,
                                 settings.mqttCertFile, settings.mqttKeyFile}) {
        if (named.isEmpty() || !QFileInfo::exists(named))
            continue;
        if (const QString why = RegularFile::Check(named); !why.isEmpty()) {
            *error = ServerTexts::InFileMessage(path, ServerTexts::NotAFileMessage(named, why));
            return std::nullopt;
        }
    }
    ini.beginGroup(QStringLiteral("Log"));
    if (!ReadBoolean(ini, QStringLiteral("File"), &settings.logFile, error)) {
        *error = ServerTexts::InFileMessage(path, *error);
        return std::nullopt;
    }
    for (const auto& [key, bytes] :
         {std::pair{QStringLiteral("DailyMegabytes"), &settings.logDailyBytes},
          std::pair{QStringLiteral("TotalMegabytes"), &settings.logTotalBytes}}) {
        if (!ini.contains(key))
            continue;
        bool ok = false;
        const QString text = ini.value(key).toString();
        const qint64 megabytes = text.trimmed().toLongLong(&ok);
        if (!ok || megabytes < 1 || megabytes > LOG_MEGABYTES_MAX) {
            *error =
                ServerTexts::InFileMessage(path, ServerTexts::BadLogMegabytesMessage(key, text));
            return std::nullopt;
        }
        *bytes = megabytes << 20;
    }
    ini.endGroup();
    if (const QString bad = settings.Check(); !bad.isEmpty()) {
        *error = ServerTexts::InFileMessage(path, bad);
        return std::nullopt;
    }
    return settings;
}

QStringList ServerSettings::KnownKeys()
{
    return {QStringLiteral("Server/Port"),
            QStringLiteral("Server/ListenAtStart"),
            QStringLiteral("MQTT/Broker"),
            QStringLiteral("MQTT/User"),
            QStringLiteral("MQTT/PasswordFile"),
            QStringLiteral("MQTT/CaFile"),
            QStringLiteral("MQTT/CertFile"),
            QStringLiteral("MQTT/KeyFile"),
            QStringLiteral("MQTT/Site"),
            QStringLiteral("MQTT/TopicPrefix"),
            QStringLiteral("MQTT/DiscoveryPrefix"),
            QStringLiteral("MQTT/MaxCommandAge"),
            QStringLiteral("TLS/Cert"),
            QStringLiteral("TLS/Key"),
            QStringLiteral("TLS/CA"),
            QStringLiteral("TLS/CRL"),
            QStringLiteral("TLS/Only"),
            QStringLiteral("Alerts/Sound"),
            QStringLiteral("Log/File"),
            QStringLiteral("Log/DailyMegabytes"),
            QStringLiteral("Log/TotalMegabytes"),
            QStringLiteral("History/Database"),
            QStringLiteral("History/PasswordFile"),
            QStringLiteral("History/Days"),
            QStringLiteral("History/MaxMegabytes")};
}

std::optional<bool> ServerSettings::ParseBoolean(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word == QStringLiteral("true") || word == QStringLiteral("1") ||
        word == QStringLiteral("yes") || word == QStringLiteral("on"))
        return true;
    if (word == QStringLiteral("false") || word == QStringLiteral("0") ||
        word == QStringLiteral("no") || word == QStringLiteral("off"))
        return false;
    return std::nullopt;
}

QString ServerSettings::Check() const
{
    if (!mqttUrl.isEmpty() && !ParseBroker(mqttUrl))
        return ServerTexts::BadBrokerSettingMessage(mqttUrl);
    if (mqttCertFile.isEmpty() != mqttKeyFile.isEmpty())
        return ServerTexts::CERT_WITHOUT_KEY_MESSAGE;
    if (logTotalBytes < logDailyBytes)
        return ServerTexts::LogTotalBelowDailyMessage(logTotalBytes >> 20, logDailyBytes >> 20);
    for (const QString& topic : {topicPrefix, discoveryPrefix}) {
        if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#')))
            return ServerTexts::WildcardPrefixMessage(topic);
    }
    return {};
}

std::optional<ServerSettings::Broker> ServerSettings::ParseBroker(const QString& url)
{
    // Just a scheme, a host, an optional port and a bare slash may appear. User info is refused;
    // the user name and password have settings of their own.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty() ||
        (!parsed.path().isEmpty() && parsed.path() != QStringLiteral("/")) || parsed.hasQuery() ||
        parsed.hasFragment())
        return std::nullopt;
    Broker broker;
    if (parsed.scheme() == QStringLiteral("mqtt"))
        broker.tls = false;
    else if (parsed.scheme() == QStringLiteral("mqtts"))
        broker.tls = true;
    else
        return std::nullopt;
    broker.host = parsed.host();
    // The default port follows the scheme and is used when the URL names none; an explicit port 0
    // is refused.
    const int port = parsed.port(broker.tls ? MQTTS_PORT : MQTT_PORT);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    broker.port = quint16(port);
    return broker;
}

QString ServerSettings::siteName() const
{
    const QString name = TopicSafe(site);
    return name.isEmpty() ? TopicSafe(QSysInfo::machineHostName()) : name;
}

QString ServerSettings::prefix() const
{
    QString chosen = topicPrefix;
    // "plant//" becomes "plant"; a prefix of slashes alone ends up empty and falls back to the
    // site name.
    while (chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    return chosen.isEmpty() ? QStringLiteral("quillon/") + siteName() : chosen;
}

HistoryLocation ServerSettings::DefaultHistory()
{
    HistoryLocation where;
    where.path = HistoryLocation::DefaultPath();
    return where;
}

std::optional<HistoryLocation> ServerSettings::historyWithPassword(QString* error) const
{
    HistoryLocation where = history;
    if (historyPasswordFile.isEmpty())
        return where;
    QFile file(historyPasswordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            ServerTexts::HistoryPasswordUnreadableMessage(historyPasswordFile, file.errorString());
        return std::nullopt;
    }
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    where.password = QString::fromUtf8(line);
    return where;
}

std::optional<QString> ServerSettings::readPassword(QString* error) const
{
    if (mqttPasswordFile.isEmpty())
        return QString();
    QString why;
    const std::optional<QByteArray> bytes = RegularFile::Read(mqttPasswordFile, &why);
    if (!bytes) {
        *error = ServerTexts::PasswordUnreadableMessage(mqttPasswordFile, why);
        return std::nullopt;
    }
    RegularFile::WarnIfOpenToOthers(mqttPasswordFile, lcServerMqtt);
    const qsizetype end = bytes->indexOf('\n');
    QByteArray line = end < 0 ? *bytes : bytes->left(end);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
