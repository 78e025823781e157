#include "terminal/terminalcommandline.h"

#include "alarmmodenames.h"
#include "earlycommandline.h"
#include "linkprotocol.h"
#include "terminal/pubini.h"
#include "terminal/terminaltexts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {
const QString OPTION_HEADLESS = QStringLiteral("headless");
const QString OPTION_CONFIG = QStringLiteral("config");
const QString OPTION_CONNECT = QStringLiteral("connect");
const QString OPTION_TEST = QStringLiteral("test");
const QString OPTION_VERBOSE = QStringLiteral("verbose");
const QString OPTION_CHECK_CONFIG = QStringLiteral("check-config");
// The package's program and the operators' files it works on.
const QString PACKAGE_PROGRAM_DIRECTORY = QStringLiteral("/opt/quillon/terminal");
const QString PACKAGE_FILES_DIRECTORY = QStringLiteral("/var/opt/quillon/terminal");
} // namespace

using namespace TerminalTexts;

QString TerminalCommandLine::filesDirectory(const QString& programDir) const
{
    return QFileInfo(configFile(programDir)).absolutePath();
}

QString TerminalCommandLine::configFile(const QString& programDir) const
{
    if (!configPath.isEmpty())
        return configPath;
    // The package keeps the operators' Save.ini apart from its root-owned program.
    if (QDir::cleanPath(programDir) == PACKAGE_PROGRAM_DIRECTORY)
        return Pub_Ini::configPath(PACKAGE_FILES_DIRECTORY);
    return Pub_Ini::configPath(programDir);
}

std::optional<int> TerminalCommandLine::parse(const QStringList& arguments,
                                              TerminalCommandLine* line)
{
    QCommandLineParser parser;
    EarlyCommandLine::prepare(parser, QStringLiteral("quillon_terminal"), HELP_DESCRIPTION);
    parser.addOption({OPTION_HEADLESS, HELP_HEADLESS});
    parser.addOption({OPTION_CONFIG, HELP_CONFIG, HELP_VALUE_PATH});
    parser.addOption({OPTION_CONNECT, HELP_CONNECT});
    parser.addOption({OPTION_TEST, HELP_TEST, HELP_VALUE_N});
    parser.addOption({OPTION_VERBOSE, HELP_VERBOSE});
    parser.addOption({OPTION_CHECK_CONFIG, HELP_CHECK_CONFIG});
    parser.addPositionalArgument(HELP_MODE_NAME, HELP_MODE, HELP_MODE_SYNTAX);
    QStringList rest = arguments;
    // MODE after --test N is the one positional argument there may be.
    QString modeText;
    if (!parser.parse(arguments)) {
        EarlyCommandLine::writeError(parser.errorText());
        return EarlyCommandLine::EXIT_USAGE;
    }
    const bool testing = parser.isSet(OPTION_TEST);
    if (testing && !parser.positionalArguments().isEmpty()) {
        modeText = parser.positionalArguments().constFirst();
        rest.removeAt(rest.lastIndexOf(modeText));
    }
    if (const std::optional<int> end = EarlyCommandLine::parse(parser, rest))
        return end;

    line->headless = parser.isSet(OPTION_HEADLESS);
    line->connect = parser.isSet(OPTION_CONNECT);
    line->configPath = parser.value(OPTION_CONFIG);
    line->verbose = parser.isSet(OPTION_VERBOSE);
    line->checkConfig = parser.isSet(OPTION_CHECK_CONFIG);
    if (!testing)
        return std::nullopt;
    bool ok = false;
    line->testUnit = parser.value(OPTION_TEST).toInt(&ok);
    if (!ok || line->testUnit < 1 || line->testUnit > ALARM_UNIT_COUNT) {
        EarlyCommandLine::writeError(
            BadTestUnitMessage(parser.value(OPTION_TEST), ALARM_UNIT_COUNT));
        return EarlyCommandLine::EXIT_USAGE;
    }
    if (modeText.isEmpty()) {
        EarlyCommandLine::writeError(TestModeMissingMessage(line->testUnit));
        return EarlyCommandLine::EXIT_USAGE;
    }
    const std::optional<int> button = AlarmModeNames::ButtonOf(modeText);
    if (!button) {
        EarlyCommandLine::writeError(UnknownTestModeMessage(
            modeText, AlarmModeNames::Nearest(modeText), AlarmModeNames::Listing()));
        return EarlyCommandLine::EXIT_USAGE;
    }
    line->testMode = *button;
    if (line->headless || line->connect) {
        EarlyCommandLine::writeError(TEST_ALONE_MESSAGE);
        return EarlyCommandLine::EXIT_USAGE;
    }
    return std::nullopt;
}
