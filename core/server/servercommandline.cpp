#include "servercommandline.h"

#include "program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const QString OPTION_HEADLESS = QStringLiteral("headless");
const QString OPTION_CONFIG = QStringLiteral("config");
const QString OPTION_PORT = QStringLiteral("port");
const QString OPTION_MQTT = QStringLiteral("mqtt");
const QString OPTION_MQTT_USER = QStringLiteral("mqtt-user");
const QString OPTION_MQTT_PASSWORD_FILE = QStringLiteral("mqtt-password-file");
const QString OPTION_SITE = QStringLiteral("site");

[[noreturn]] void refuse(const QString& text)
{
    std::fprintf(stderr, "quillon_server: %s\n", text.toLocal8Bit().constData());
    std::exit(ServerCommandLine::EXIT_USAGE);
}

std::optional<QString> valueIfSet(const QCommandLineParser& parser, const QString& name)
{
    return parser.isSet(name) ? std::optional<QString>(parser.value(name)) : std::nullopt;
}
} // namespace

bool ServerCommandLine::needsNoDisplay(int argc, char* argv[])
{
    for (int k = 1; k < argc; ++k) {
        for (const char* option :
             {"--headless", "--help", "-h", "-?", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[k], option) == 0)
                return true;
        }
    }
    return false;
}

ServerCommandLine ServerCommandLine::parse(const QCoreApplication& app)
{
    QCoreApplication::setApplicationName(QStringLiteral("quillon_server"));
    QCoreApplication::setApplicationVersion(VersionText());
    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle(Program::Server));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {OPTION_HEADLESS, QStringLiteral("Run without a window or display: listen at once and run "
                                         "until SIGTERM or SIGINT.")});
    parser.addOption({OPTION_CONFIG,
                      QStringLiteral("Read the configuration from <file> instead of %1.")
                          .arg(ServerSettings::DefaultPath(app.applicationDirPath())),
                      QStringLiteral("file")});
    parser.addOption(
        {OPTION_PORT, QStringLiteral("Listen for terminals on port <n>."), QStringLiteral("n")});
    parser.addOption({OPTION_MQTT,
                      QStringLiteral("Connect to the MQTT broker at <url>: mqtt://HOST:PORT, or "
                                     "mqtts://HOST:PORT for TLS."),
                      QStringLiteral("url")});
    parser.addOption({OPTION_MQTT_USER, QStringLiteral("Log in to the broker as <name>."),
                      QStringLiteral("name")});
    parser.addOption({OPTION_MQTT_PASSWORD_FILE,
                      QStringLiteral("Read the broker password from the first line of <file>."),
                      QStringLiteral("file")});
    parser.addOption({OPTION_SITE,
                      QStringLiteral("Name the site in MQTT topics (default: the host name)."),
                      QStringLiteral("name")});
    // The link's TLS options (--tls-*) come from a class of their own that adds them to this
    // parser here and reads them back after process().
    parser.process(app);

    ServerCommandLine line;
    line.headless = parser.isSet(OPTION_HEADLESS);
    line.configPath = parser.value(OPTION_CONFIG);
    if (parser.isSet(OPTION_PORT)) {
        bool ok = false;
        const uint port = parser.value(OPTION_PORT).trimmed().toUInt(&ok);
        if (!ok || port > 65535)
            refuse(QStringLiteral("--port %1 is not a port number from 0 to 65535")
                       .arg(parser.value(OPTION_PORT)));
        line.port = quint16(port);
    }
    line.mqttUrl = valueIfSet(parser, OPTION_MQTT);
    if (line.mqttUrl && !ServerSettings::ParseBroker(*line.mqttUrl))
        refuse(QStringLiteral("--mqtt %1 is not mqtt://HOST:PORT or mqtts://HOST:PORT")
                   .arg(*line.mqttUrl));
    line.mqttUser = valueIfSet(parser, OPTION_MQTT_USER);
    line.mqttPasswordFile = valueIfSet(parser, OPTION_MQTT_PASSWORD_FILE);
    line.site = valueIfSet(parser, OPTION_SITE);
    return line;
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
    if (const QString bad = settings->Check(); !bad.isEmpty()) {
        *error = bad;
        return std::nullopt;
    }
    return settings;
}
