#include "server/servercommandline.h"

#include "earlycommandline.h"
#include "server/servertexts.h"

#include <QCommandLineParser>

namespace {
const QString OPTION_HEADLESS = QStringLiteral("headless");
const QString OPTION_CONFIG = QStringLiteral("config");
const QString OPTION_PORT = QStringLiteral("port");
const QString OPTION_MQTT = QStringLiteral("mqtt");
const QString OPTION_MQTT_USER = QStringLiteral("mqtt-user");
const QString OPTION_MQTT_PASSWORD_FILE = QStringLiteral("mqtt-password-file");
const QString OPTION_SITE = QStringLiteral("site");
const QString OPTION_CHECK_CONFIG = QStringLiteral("check-config");

std::optional<QString> valueIfSet(const QCommandLineParser& parser, const QString& name)
{
    return parser.isSet(name) ? std::optional<QString>(parser.value(name)) : std::nullopt;
}
} // namespace

using namespace ServerTexts;

std::optional<int> ServerCommandLine::parse(const QStringList& arguments, ServerCommandLine* line)
{
    QCommandLineParser parser;
    EarlyCommandLine::Prepare(parser, QStringLiteral("quillon_server"), HELP_DESCRIPTION);
    parser.addOption({OPTION_HEADLESS, HELP_HEADLESS});
    parser.addOption({OPTION_CONFIG, HelpConfig(ServerSettings::FILE_NAME), HELP_VALUE_FILE});
    parser.addOption({OPTION_PORT, HELP_PORT, HELP_VALUE_N});
    parser.addOption({OPTION_MQTT, HELP_MQTT, HELP_VALUE_URL});
    parser.addOption({OPTION_MQTT_USER, HELP_MQTT_USER, HELP_VALUE_NAME});
    parser.addOption({OPTION_MQTT_PASSWORD_FILE, HELP_MQTT_PASSWORD_FILE, HELP_VALUE_FILE});
    parser.addOption({OPTION_SITE, HELP_SITE, HELP_VALUE_NAME});
    parser.addOption({OPTION_CHECK_CONFIG, HELP_CHECK_CONFIG});
    const ServerTlsOptions tlsOptions;
    tlsOptions.addTo(parser);
    if (const std::optional<int> end = EarlyCommandLine::Parse(parser, arguments))
        return end;
    const auto refuse = [](const QString& text) {
        EarlyCommandLine::WriteError(text);
        return std::optional<int>(EXIT_USAGE);
    };

    ServerCommandLine& l = *line;
    l.tls = tlsOptions.read(parser);
    l.headless = parser.isSet(OPTION_HEADLESS);
    l.checkConfig = parser.isSet(OPTION_CHECK_CONFIG);
    l.configPath = parser.value(OPTION_CONFIG);
    if (parser.isSet(OPTION_PORT)) {
        bool ok = false;
        const uint port = parser.value(OPTION_PORT).trimmed().toUInt(&ok);
        // 0 would listen on a port of the kernel's choosing, which no terminal knows.
        if (!ok || port == 0 || port > 65535)
            return refuse(BadPortOptionMessage(parser.value(OPTION_PORT)));
        l.port = quint16(port);
    }
    l.mqttUrl = valueIfSet(parser, OPTION_MQTT);
    if (l.mqttUrl && !ServerSettings::ParseBroker(*l.mqttUrl))
        return refuse(BadBrokerOptionMessage(*l.mqttUrl));
    l.mqttUser = valueIfSet(parser, OPTION_MQTT_USER);
    l.mqttPasswordFile = valueIfSet(parser, OPTION_MQTT_PASSWORD_FILE);
    l.site = valueIfSet(parser, OPTION_SITE);
    return std::nullopt;
}

std::optional<ServerSettings> ServerCommandLine::settings(const QString& programDirectory,
                                                          QString* error) const
{
    const bool named = !configPath.isEmpty();
    std::optional<ServerSettings> settings = ServerSettings::Load(
        named ? configPath : ServerSettings::DefaultPath(programDirectory), named, error);
    if (!settings)
        return std::nullopt;
    if (port)
        settings->port = *port;
    if (mqttUrl)
        settings->mqttUrl = *mqttUrl;
    if (mqttUser)
        settings->mqttUser = *mqttUser;
    if (mqttPasswordFile)
        settings->mqttPasswordFile = *mqttPasswordFile;
    if (site)
        settings->site = *site;
    if (!tls.files.isEmpty())
        settings->tlsFiles = tls.files;
    if (tls.tlsOnly)
        settings->tlsOnly = true;
    if (const QString bad = settings->Check(); !bad.isEmpty()) {
        *error = bad;
        return std::nullopt;
    }
    return settings;
}
