#include "terminalcommandline.h"

#include "program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>

namespace {
const QString OPTION_HEADLESS = QStringLiteral("headless");
const QString OPTION_CONFIG = QStringLiteral("config");
const QString OPTION_CONNECT = QStringLiteral("connect");
} // namespace

QString TerminalCommandLine::filesDirectory() const
{
    return configPath.isEmpty() ? QCoreApplication::applicationDirPath()
                                : QFileInfo(configPath).absolutePath();
}

bool TerminalCommandLine::needsNoDisplay(int argc, char* argv[])
{
    for (int k = 1; k < argc; ++k) {
        for (const char* option : {"--headless", "--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[k], option) == 0)
                return true;
        }
    }
    return false;
}

TerminalCommandLine TerminalCommandLine::parse(const QCoreApplication& app)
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
                                     "and run until SIGTERM or SIGINT.")});
    parser.addOption(
        {OPTION_CONFIG,
         QStringLiteral("Read the configuration from <path> instead of Save.ini beside "
                        "the program; System.tmp and the COMn links are looked for "
                        "beside that file."),
         QStringLiteral("path")});
    parser.addOption(
        {OPTION_CONNECT, QStringLiteral("Switch the link on right after start-up (window mode).")});
    parser.process(app);

    TerminalCommandLine line;
    line.headless = parser.isSet(OPTION_HEADLESS);
    line.connect = parser.isSet(OPTION_CONNECT);
    line.configPath = parser.value(OPTION_CONFIG);
    return line;
}
