#include "server/servercommandline.h"

#include "earlycommandline.h"
#include "server/historycsv.h"
#include "server/historystore.h"
#include "server/servertexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <tuple>

namespace {
const QString OPTION_HEADLESS = QStringLiteral("headless");
const QString OPTION_CONFIG = QStringLiteral("config");
const QString OPTION_PORT = QStringLiteral("port");
const QString OPTION_MQTT = QStringLiteral("mqtt");
const QString OPTION_MQTT_USER = QStringLiteral("mqtt-user");
const QString OPTION_MQTT_PASSWORD_FILE = QStringLiteral("mqtt-password-file");
const QString OPTION_SITE = QStringLiteral("site");
const QString OPTION_FORGET = QStringLiteral("forget");
const QString OPTION_CHECK_CONFIG = QStringLiteral("check-config");
const QString OPTION_HISTORY = QStringLiteral("history");
const QString OPTION_SINCE = QStringLiteral("since");
const QString OPTION_UNTIL = QStringLiteral("until");
const QString OPTION_TERMINAL = QStringLiteral("terminal");
const QString OPTION_UNIT = QStringLiteral("unit");
const QString OPTION_OUTCOME = QStringLiteral("outcome");
const QString OPTION_CSV = QStringLiteral("csv");
const QString OPTION_EVENTS = QStringLiteral("events");

std::optional<QString> ValueIfSet(const QCommandLineParser& parser, const QString& name)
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
    parser.addOption({OPTION_FORGET, HELP_FORGET, HELP_VALUE_NAME});
    parser.addOption({OPTION_CHECK_CONFIG, HELP_CHECK_CONFIG});
    parser.addOption({OPTION_HISTORY, HELP_HISTORY});
    parser.addOption({OPTION_SINCE, HELP_SINCE, HELP_VALUE_TIME});
    parser.addOption({OPTION_UNTIL, HELP_UNTIL, HELP_VALUE_TIME});
    parser.addOption({OPTION_TERMINAL, HELP_TERMINAL, HELP_VALUE_NAME});
    parser.addOption({OPTION_UNIT, HELP_UNIT, HELP_VALUE_N});
    parser.addOption({OPTION_OUTCOME, HELP_OUTCOME, HELP_VALUE_OUTCOME});
    parser.addOption({OPTION_CSV, HELP_CSV});
    parser.addOption({OPTION_EVENTS, HELP_EVENTS});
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
    l.mqttUrl = ValueIfSet(parser, OPTION_MQTT);
    if (l.mqttUrl && !ServerSettings::ParseBroker(*l.mqttUrl))
        return refuse(BadBrokerOptionMessage(*l.mqttUrl));
    l.mqttUser = ValueIfSet(parser, OPTION_MQTT_USER);
    l.mqttPasswordFile = ValueIfSet(parser, OPTION_MQTT_PASSWORD_FILE);
    l.site = ValueIfSet(parser, OPTION_SITE);
    l.forget = ValueIfSet(parser, OPTION_FORGET);

    l.history = parser.isSet(OPTION_HISTORY);
    for (const QString& option : {OPTION_SINCE, OPTION_UNTIL, OPTION_TERMINAL, OPTION_UNIT,
                                  OPTION_OUTCOME, OPTION_CSV, OPTION_EVENTS}) {
        if (!l.history && parser.isSet(option))
            return refuse(HistoryOnlyOptionMessage(option));
    }
    HistoryFilter& filter = l.historyFilter;
    for (const auto& [option, moment, endOfDay] : {std::tuple{OPTION_SINCE, &filter.since, false},
                                                   std::tuple{OPTION_UNTIL, &filter.until, true}}) {
        if (!parser.isSet(option))
            continue;
        const std::optional<QDateTime> parsed = ParseTime(parser.value(option), endOfDay);
        if (!parsed)
            return refuse(BadTimeOptionMessage(option, parser.value(option)));
        *moment = *parsed;
    }
    filter.terminal = parser.value(OPTION_TERMINAL).trimmed();
    if (parser.isSet(OPTION_UNIT)) {
        bool ok = false;
        filter.unit = parser.value(OPTION_UNIT).trimmed().toInt(&ok);
        if (!ok || filter.unit < 1 || filter.unit > 8)
            return refuse(BadUnitOptionMessage(parser.value(OPTION_UNIT)));
    }
    if (parser.isSet(OPTION_OUTCOME)) {
        const std::optional<QString> outcome = ParseOutcome(parser.value(OPTION_OUTCOME));
        if (!outcome)
            return refuse(BadOutcomeOptionMessage(parser.value(OPTION_OUTCOME)));
        filter.outcome = *outcome;
    }
    l.csv = parser.isSet(OPTION_CSV);
    l.events = parser.isSet(OPTION_EVENTS);
    return std::nullopt;
}

std::optional<QDateTime> ServerCommandLine::ParseTime(const QString& text, bool endOfDay)
{
    const QString value = text.trimmed();
    const QDate day = QDate::fromString(value, Qt::ISODate);
    if (day.isValid() && value.size() == 10)
        return endOfDay ? day.endOfDay() : day.startOfDay();
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        const QDateTime moment = QDateTime::fromString(value, format);
        if (moment.isValid())
            return moment;
    }
    const QDateTime iso = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

std::optional<QString> ServerCommandLine::ParseOutcome(const QString& text)
{
    const QString value = text.trimmed();
    for (const QString& code :
         {HistoryOutcome::CONFIRMED, HistoryOutcome::NO_ANSWER, HistoryOutcome::WRONG_ANSWER,
          HistoryOutcome::NOT_WRITTEN, HistoryOutcome::UNCONFIRMED, HistoryOutcome::PENDING}) {
        if (value == code || value == HistoryOutcomeText(code))
            return code;
    }
    return std::nullopt;
}

int ServerCommandLine::printHistory(const ServerSettings& settings) const
{
    constexpr int EXIT_FAILED = 1;
    QString error;
    std::optional<HistoryLocation> where = settings.historyWithPassword(&error);
    if (!where) {
        EarlyCommandLine::WriteError(error);
        return EXIT_FAILED;
    }
    // The packaged program asked by root or an administrator on the machine of the service,
    // which keeps its own.
    const bool packaged =
        QCoreApplication::applicationDirPath().startsWith(QStringLiteral("/opt/quillon/"));
    if (packaged && where->engine == HistoryLocation::Engine::Sqlite &&
        where->path == HistoryLocation::DefaultPath() && !QFileInfo::exists(where->path) &&
        QFileInfo::exists(SERVICE_HISTORY))
        where->path = SERVICE_HISTORY;
    HistoryStore::Options options;
    options.readOnly = true;
    HistoryStore store(*where, options);
    if (!store.open()) {
        EarlyCommandLine::WriteError(
            HistoryUnreadableMessage(where->describe(), store.lastError()));
        return EXIT_FAILED;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) ||
        (events ? HistoryCsv::WriteEvents(store, historyFilter, csv, out, &error)
                : HistoryCsv::Write(store, historyFilter, csv, out, &error)) < 0) {
        EarlyCommandLine::WriteError(HistoryUnreadableMessage(where->describe(), error));
        return EXIT_FAILED;
    }
    return 0;
}

std::optional<ServerSettings> ServerCommandLine::settings(const QString& programDirectory,
                                                          QString* error) const
{
    const bool named = !configPath.isEmpty();
    // A file named by --config must exist; the default one may be missing. Load() checks the file
    // on its own, so a bad Broker in it fails even when --mqtt would replace it.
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
