#include "earlycommandline.h"
#include "lineprinter.h"
#include "program.h"
#include "signalwatcher.h"
#include "simulatedunit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

namespace {
constexpr int LOWEST_PORT = 1;
constexpr int HIGHEST_PORT = 255;
constexpr int USAGE_ERROR = 2;
constexpr int SETUP_ERROR = 1;

const QString PROGRAM = QStringLiteral("quillon_alarmsim");
const QString DESCRIPTION = QStringLiteral(
    "Simulated alarm units for quillon_terminal. Each --port n opens a pseudo-terminal and "
    "makes the link DIR/COMn to it, so the terminal's COM port n reaches the unit.\n"
    "For every 9-byte frame it prints one line: time, port, the bytes in hex, whether the "
    "CRC-16/MODBUS is right and what the mode byte means; good frames are answered with "
    "01 10 00 1A 00 01 and its CRC. Bytes that do not make up a frame within 100 ms are "
    "reported as noise and dropped.\n"
    "Prints \"ready COMn -> DEVICE\" once each link exists; ends on SIGINT or SIGTERM and "
    "removes its links.");
const QString DIR_OPTION = QStringLiteral("dir");
const QString DIR_HELP = QStringLiteral("Directory for the COMn links: the terminal's program "
                                        "directory.");
const QString DIR_VALUE = QStringLiteral("DIR");
const QString PORT_OPTION = QStringLiteral("port");
const QString PORT_HELP = QStringLiteral("Serve COM port n (1 to 255); may be given several "
                                         "times.");
const QString PORT_VALUE = QStringLiteral("n");
const QString NO_REPLY_OPTION = QStringLiteral("no-reply");
const QString NO_REPLY_HELP = QStringLiteral("Never answer, not even a good frame.");

const QString NO_DIR = QStringLiteral("quillon_alarmsim: --dir is missing");
const QString DIR_MISSING = QStringLiteral("quillon_alarmsim: %1 is not a directory");
const QString NO_PORT = QStringLiteral("quillon_alarmsim: give at least one --port");
const QString BAD_PORT = QStringLiteral("quillon_alarmsim: %1 is not a port number from 1 to 255");
const QString TWICE = QStringLiteral("quillon_alarmsim: port %1 is given twice");
const QString FAILED = QStringLiteral("quillon_alarmsim: %1");
const QString NO_SIGNALS = QStringLiteral("quillon_alarmsim: cannot watch for stop signals");
const QString READY = QStringLiteral("ready %1 -> %2");
const QString STOPPED = QStringLiteral("stopped, links removed");
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(PROGRAM);
    app.setApplicationVersion(VersionText());

    QCommandLineParser parser;
    parser.setApplicationDescription(DESCRIPTION);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({DIR_OPTION, DIR_HELP, DIR_VALUE});
    parser.addOption({PORT_OPTION, PORT_HELP, PORT_VALUE});
    parser.addOption({NO_REPLY_OPTION, NO_REPLY_HELP});
    if (const std::optional<int> end = EarlyCommandLine::parse(parser, app.arguments()))
        return *end;

    const QString directory = parser.value(DIR_OPTION);
    if (directory.isEmpty()) {
        PrintError(NO_DIR);
        return USAGE_ERROR;
    }
    if (!QDir(directory).exists()) {
        PrintError(DIR_MISSING.arg(directory));
        return USAGE_ERROR;
    }
    const QStringList portTexts = parser.values(PORT_OPTION);
    if (portTexts.isEmpty()) {
        PrintError(NO_PORT);
        return USAGE_ERROR;
    }
    QList<int> ports;
    for (const QString& text : portTexts) {
        bool ok = false;
        const int port = text.toInt(&ok);
        if (!ok || port < LOWEST_PORT || port > HIGHEST_PORT) {
            PrintError(BAD_PORT.arg(text));
            return USAGE_ERROR;
        }
        if (ports.contains(port)) {
            PrintError(TWICE.arg(port));
            return USAGE_ERROR;
        }
        ports.append(port);
    }

    // Before any link exists, so that a stop signal always finds them to remove.
    SignalWatcher stopSignals;
    if (!stopSignals.isValid()) {
        PrintError(NO_SIGNALS);
        return SETUP_ERROR;
    }
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &app, &QCoreApplication::quit);

    std::vector<std::unique_ptr<SimulatedUnit>> units;
    for (const int port : ports) {
        auto unit =
            std::make_unique<SimulatedUnit>(port, directory, !parser.isSet(NO_REPLY_OPTION));
        QString error;
        if (!unit->open(&error)) {
            PrintError(FAILED.arg(error));
            return SETUP_ERROR;
        }
        PrintLine(READY.arg(unit->name(), unit->devicePath()));
        units.push_back(std::move(unit));
    }
    const int code = app.exec();
    units.clear();
    PrintLine(STOPPED);
    return code;
}
