/*
 * Turns the argument list into the terminal's start-up settings, or into an exit status when the
 * program has to end. Parsing goes over the arguments twice: a first pass finds the MODE that
 * follows a test request, and the second works on the list without it. The test's unit and mode
 * are then checked one after the other, and the first failure prints its message and ends parsing.
 * The two path helpers derive file locations from the stored configuration path.
 */
#include "terminal/terminalcommandline.h"

#include "earlycommandline.h"
#include "linkprotocol.h"
#include "terminal/pubini.h"
#include "terminal/terminaltexts.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
const QString OPTION_HEADLESS = QStringLiteral("headless");
const QString OPTION_CONFIG = QStringLiteral("config");
const QString OPTION_CONNECT = QStringLiteral("connect");
const QString OPTION_TEST = QStringLiteral("test");

// MODE: 0 to 5 in button order, or a button's caption; -1 when it is neither.
int ModeOf(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // A number is never tried as a caption: with six commands "5" gives 5, while "6" gives -1 at
    // once.
    if (ok)
        return number >= 0 && number < ALARM_COMMAND_COUNT ? number : -1;
    for (int k = 0; k < ALARM_COMMAND_COUNT; ++k) {
        if (AlarmCommands()[size_t(k)].caption == text)
            return k;
    }
    return -1;
}
} // namespace

using namespace TerminalTexts;

QString TerminalCommandLine::filesDirectory(const QString& programDir) const
{
    // A relative path is resolved against the current directory at the time of the call:
    // "conf/a.ini" under /srv gives /srv/conf.
    return configPath.isEmpty() ? programDir : QFileInfo(configPath).absolutePath();
}

QString TerminalCommandLine::configFile(const QString& programDir) const
{
    return configPath.isEmpty() ? Pub_Ini::configPath(programDir) : configPath;
}

std::optional<int> TerminalCommandLine::parse(const QStringList& arguments,
                                              TerminalCommandLine* line)
{
    QCommandLineParser parser;
    EarlyCommandLine::Prepare(parser, QStringLiteral("quillon_terminal"), HELP_DESCRIPTION);
    parser.addOption({OPTION_HEADLESS, HELP_HEADLESS});
    parser.addOption({OPTION_CONFIG, HELP_CONFIG, HELP_VALUE_PATH});
    parser.addOption({OPTION_CONNECT, HELP_CONNECT});
    parser.addOption({OPTION_TEST, HELP_TEST, HELP_VALUE_N});
    parser.addPositionalArgument(HELP_MODE_NAME, HELP_MODE, HELP_MODE_SYNTAX);
    QStringList rest = arguments;
    // MODE after --test N is the one positional argument there may be.
    QString modeText;
    if (!parser.parse(arguments)) {
        EarlyCommandLine::WriteError(parser.errorText());
        return EarlyCommandLine::EXIT_USAGE;
    }
    const bool testing = parser.isSet(OPTION_TEST);
    if (testing && !parser.positionalArguments().isEmpty()) {
        modeText = parser.positionalArguments().constFirst();
        // The last match is taken because MODE may equal the unit: "--test 3 3" must leave "--test
        // 3".
        rest.removeAt(rest.lastIndexOf(modeText));
    }
    if (const std::optional<int> end = EarlyCommandLine::Parse(parser, rest))
        return end;

    // From here *line is written before the test's checks are done, so it is complete only when
    // nothing is returned.
    line->headless = parser.isSet(OPTION_HEADLESS);
    line->connect = parser.isSet(OPTION_CONNECT);
    line->configPath = parser.value(OPTION_CONFIG);
    if (!testing)
        return std::nullopt;
    bool ok = false;
    line->testUnit = parser.value(OPTION_TEST).toInt(&ok);
    if (!ok || line->testUnit < 1 || line->testUnit > ALARM_UNIT_COUNT) {
        EarlyCommandLine::WriteError(
            BadTestUnitMessage(parser.value(OPTION_TEST), ALARM_UNIT_COUNT));
        return EarlyCommandLine::EXIT_USAGE;
    }
    // An empty MODE argument counts as a missing one.
    if (modeText.isEmpty()) {
        EarlyCommandLine::WriteError(TestModeMissingMessage(line->testUnit));
        return EarlyCommandLine::EXIT_USAGE;
    }
    line->testMode = ModeOf(modeText);
    if (line->testMode < 0) {
        EarlyCommandLine::WriteError(BadTestModeMessage(modeText));
        return EarlyCommandLine::EXIT_USAGE;
    }
    if (line->headless || line->connect) {
        EarlyCommandLine::WriteError(TEST_ALONE_MESSAGE);
        return EarlyCommandLine::EXIT_USAGE;
    }
    return std::nullopt;
}
