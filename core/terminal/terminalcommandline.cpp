#include "terminal/terminalcommandline.h"

#include "earlycommandline.h"
#include "linkprotocol.h"
#include "program.h"
#include "terminal/pubini.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    if (ok)
        return number >= 0 && number < ALARM_COMMAND_COUNT ? number : -1;
    for (int k = 0; k < ALARM_COMMAND_COUNT; ++k) {
        if (AlarmCommands()[size_t(k)].caption == text)
            return k;
    }
    return -1;
}
} // namespace

QString TerminalCommandLine::filesDirectory(const QString& programDir) const
{
    return configPath.isEmpty() ? programDir : QFileInfo(configPath).absolutePath();
}

QString TerminalCommandLine::configFile(const QString& programDir) const
{
    return configPath.isEmpty() ? Pub_Ini::configPath(programDir) : configPath;
}

std::optional<int> TerminalCommandLine::parse(const QStringList& arguments,
                                              TerminalCommandLine* line)
{
    QCoreApplication::setApplicationName(QStringLiteral("quillon_terminal"));
    QCoreApplication::setApplicationVersion(VersionText());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Quillon terminal: forwards the server's alarm commands to the serial ports of its alarm "
        "units, as configured in Save.ini beside the program."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({OPTION_HEADLESS,
                      QStringLiteral("Run without a window or display: switch the link on at once "
                                     "and run until SIGTERM or SIGINT; SIGHUP reads the "
                                     "configuration again.")});
    parser.addOption(
        {OPTION_CONFIG,
         QStringLiteral("Read the configuration from <path> instead of Save.ini beside "
                        "the program; System.tmp and the COMn links are looked for "
                        "beside that file."),
         QStringLiteral("path")});
    parser.addOption(
        {OPTION_CONNECT, QStringLiteral("Switch the link on right after start-up (window mode).")});
    parser.addOption(
        {OPTION_TEST,
         QStringLiteral("Test alarm unit <n> (1 to 8) without a display: send it command MODE "
                        "(0 to 5 in button order, or the button's caption), print the frame, "
                        "the answer and the verdict. Exit status 0 when the unit confirmed, 1 "
                        "when it did not answer or answered wrong."),
         QStringLiteral("n")});
    parser.addPositionalArgument(QStringLiteral("MODE"),
                                 QStringLiteral("With --test: the command to send."),
                                 QStringLiteral("[MODE]"));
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
        rest.removeAt(rest.lastIndexOf(modeText));
    }
    if (const std::optional<int> end = EarlyCommandLine::Parse(parser, rest))
        return end;

    line->headless = parser.isSet(OPTION_HEADLESS);
    line->connect = parser.isSet(OPTION_CONNECT);
    line->configPath = parser.value(OPTION_CONFIG);
    if (!testing)
        return std::nullopt;
    bool ok = false;
    line->testUnit = parser.value(OPTION_TEST).toInt(&ok);
    if (!ok || line->testUnit < 1 || line->testUnit > ALARM_UNIT_COUNT) {
        EarlyCommandLine::WriteError(
            QStringLiteral("--test: '%1' is not an alarm unit from 1 to %2")
                .arg(parser.value(OPTION_TEST))
                .arg(ALARM_UNIT_COUNT));
        return EarlyCommandLine::EXIT_USAGE;
    }
    if (modeText.isEmpty()) {
        EarlyCommandLine::WriteError(
            QStringLiteral("--test %1: MODE is missing").arg(line->testUnit));
        return EarlyCommandLine::EXIT_USAGE;
    }
    line->testMode = ModeOf(modeText);
    if (line->testMode < 0) {
        EarlyCommandLine::WriteError(
            QStringLiteral("--test: '%1' is not a mode from 0 to 5 nor a button's caption")
                .arg(modeText));
        return EarlyCommandLine::EXIT_USAGE;
    }
    if (line->headless || line->connect) {
        EarlyCommandLine::WriteError(QStringLiteral("--test goes with --config only"));
        return EarlyCommandLine::EXIT_USAGE;
    }
    return std::nullopt;
}
