#include "server/serverconfigcheck.h"

#include "configchecktexts.h"
#include "configreport.h"
#include "nearestname.h"
#include "server/servercommandline.h"
#include "server/serversettings.h"
#include "server/servertexts.h"
#include "server/servertlsoptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace ConfigCheckTexts;

namespace {
const QString GENERAL = QStringLiteral("General"); // QSettings' group of keys before any section
const QStringList BOOLEAN_KEYS = {QStringLiteral("Server/ListenAtStart"),
                                  QStringLiteral("TLS/Only"), QStringLiteral("Log/File")};

// "Server/Port" as the file writes it: "[Server] Port".
QString Shown(const QString& key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? KeyName(GENERAL, key) : KeyName(key.left(slash), key.mid(slash + 1));
}

QString KeyOf(const QString& key, const QString& value)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? KeyText(GENERAL, key, value)
                     : KeyText(key.left(slash), key.mid(slash + 1), value);
}

// A whole number from low to high, as the reader takes it.
bool InRange(const QString& value, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 number = value.trimmed().toLongLong(&ok);
    return ok && number >= low && number <= high;
}

// The file's keys, their values and their form.
void CheckKeys(const QString& path, ConfigReport& report)
{
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        report.warn(ServerTexts::NotAnIniFileMessage(path));
        return;
    }
    const QStringList known = ServerSettings::KnownKeys();
    const QStringList keys = ini.allKeys();
    if (keys.isEmpty())
        report.warn(EmptyFileWarning(path));
    for (const QString& key : keys) {
        const QString value = ini.value(key).toString();
        const QString text = KeyOf(key, value);
        if (!known.contains(key)) {
            const QString nearest = NearestName(key, known);
            report.warn(UnknownKeyWarning(text, nearest.isEmpty() ? QString() : Shown(nearest)));
            continue;
        }
        if (BOOLEAN_KEYS.contains(key) && !ServerSettings::ParseBoolean(value))
            report.warn(BadValueWarning(text, EXPECTED_BOOLEAN));
        if (key == QStringLiteral("Server/Port")) {
            bool ok = false;
            const uint port = value.trimmed().toUInt(&ok);
            if (!ok || port == 0 || port > 65535)
                report.warn(BadValueWarning(text, EXPECTED_PORT));
        }
        if (key == QStringLiteral("MQTT/Broker") && !value.trimmed().isEmpty() &&
            !ServerSettings::ParseBroker(value))
            report.warn(BadValueWarning(text, EXPECTED_BROKER));
        if (key == QStringLiteral("History/Days") && !InRange(value, 1, 100000))
            report.warn(BadValueWarning(text, EXPECTED_DAYS));
        if ((key == QStringLiteral("History/MaxMegabytes") ||
             key == QStringLiteral("Log/DailyMegabytes") ||
             key == QStringLiteral("Log/TotalMegabytes")) &&
            !InRange(value, 1, 10000000))
            report.warn(BadValueWarning(text, EXPECTED_MEGABYTES));
        if (QString bad; key == QStringLiteral("History/Database") &&
                         !HistoryLocation::Parse(value, QFileInfo(path).absolutePath(), &bad))
            report.warn(BadValueWarning(text, EXPECTED_DATABASE));
    }
}

// Each file the settings name can be read; true when all can.
bool CheckFiles(const ServerSettings& settings, ConfigReport& report)
{
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("MQTT/PasswordFile"), settings.mqttPasswordFile},
        {QStringLiteral("MQTT/CaFile"), settings.mqttCaFile},
        {QStringLiteral("MQTT/CertFile"), settings.mqttCertFile},
        {QStringLiteral("MQTT/KeyFile"), settings.mqttKeyFile},
        {QStringLiteral("TLS/Cert"), settings.tlsFiles.certFile},
        {QStringLiteral("TLS/Key"), settings.tlsFiles.keyFile},
        {QStringLiteral("TLS/CA"), settings.tlsFiles.caFile},
        {QStringLiteral("TLS/CRL"), settings.tlsFiles.crlFile},
        {QStringLiteral("History/PasswordFile"), settings.historyPasswordFile},
    };
    bool all = true;
    for (const auto& [key, file] : files) {
        if (!file.isEmpty() && !report.checkReadable(KeyOf(key, file), file))
            all = false;
    }
    return all;
}

void Plan(const ServerSettings& settings, bool filesReadable, ConfigReport& report)
{
    report.plan(ServerPortLine(settings.port, settings.listenAtStart));
    if (settings.mqttUrl.isEmpty())
        report.plan(NO_BROKER_LINE);
    else
        report.plan(BrokerLine(settings.mqttUrl, settings.mqttUser, settings.prefix(),
                               settings.discoveryPrefix));
    if (settings.tlsFiles.isEmpty() && !settings.tlsOnly) {
        report.plan(NO_TLS_LINE);
    } else {
        const LinkTls tls = ServerTlsOptions::load({settings.tlsFiles, settings.tlsOnly});
        if (tls.isUsable())
            report.plan(TlsLine(LinkTls::certificateName(tls.localCertificate()),
                                settings.tlsFiles.caFile, !settings.tlsFiles.crlFile.isEmpty(),
                                settings.tlsOnly));
        else if (filesReadable) // an unreadable file is told once, above
            report.warn(tls.error());
    }
    report.plan(HistoryLine(settings.history.describe(), settings.historyDays,
                            settings.historyMaxBytes >> 20));
    std::optional<bool> logFile;
    if (settings.fromFile)
        logFile = ServerSettings::ParseBoolean(QSettings(settings.path, QSettings::IniFormat)
                                                   .value(QStringLiteral("Log/File"))
                                                   .toString());
    report.plan(LogFileLine(logFile));
}
} // namespace

QStringList ServerConfigCheck::KeyWarnings(const QString& path)
{
    ConfigReport report;
    if (QFileInfo(path).isFile())
        CheckKeys(path, report);
    return report.warnings();
}

int ServerConfigCheck::Run(const ServerCommandLine& line, const QString& programDirectory,
                           QString* text)
{
    ConfigReport report;
    const bool named = !line.configPath.isEmpty();
    const QString path = named ? line.configPath : ServerSettings::DefaultPath(programDirectory);
    const QFileInfo info(path);
    QString first = ConfigurationLine(path);
    bool told = false; // the file's own fault is told once
    if (!info.exists()) {
        told = named;
        if (named)
            report.warn(NotFoundWarning(path));
        else
            first = NoFileLine(path);
    } else if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        told = true;
        report.warn(UnreadableWarning(path, file.errorString()));
    } else {
        file.close();
        CheckKeys(path, report);
    }
    QString error;
    const std::optional<ServerSettings> settings = line.settings(programDirectory, &error);
    if (settings) {
        const bool readable = CheckFiles(*settings, report);
        Plan(*settings, readable, report);
    } else if (!told) {
        report.warn(RefusedWarning(error));
    }
    *text = report.text(first);
    return report.exitStatus();
}
