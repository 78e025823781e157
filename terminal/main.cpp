#include "earlycommandline.h"
#include "exitstatus.h"
#include "lastinglog.h"
#include "loggingmessageboxes.h"
#include "sharedtexts.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "terminal/headlessterminal.h"
#include "terminal/icmppinger.h"
#include "terminal/pubini.h"
#include "terminal/qtserialportfactory.h"
#include "terminal/terminalcommandline.h"
#include "terminal/terminalconfigcheck.h"
#include "terminal/terminalengine.h"
#include "terminal/terminaltexts.h"
#include "terminal/unitcheck.h"
#include "terminalwindowmain.h"
#include "windowmodule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// No display at all: the engine alone, ended by SIGTERM or SIGINT, SIGHUP reads Save.ini again.
int RunHeadless(const TerminalCommandLine& line)
{
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher watcher;
    watcher.watchHangUp();
    const QString files = line.filesDirectory(QCoreApplication::applicationDirPath());
    // One copy per configuration file: two terminals on two files may share a PC.
    SingleInstance instance(TERMINAL_INSTANCE_NAME,
                            line.configFile(QCoreApplication::applicationDirPath()));
    QtSerialPortFactory ports(files);
    IcmpPinger pinger;
    HeadlessTerminal terminal(ports, pinger, files, line.configPath);
    QObject::connect(&watcher, &SignalWatcher::stopRequested, &terminal, &HeadlessTerminal::stop);
    QObject::connect(&watcher, &SignalWatcher::reloadRequested, &terminal,
                     &HeadlessTerminal::reload);
    QObject::connect(&terminal, &HeadlessTerminal::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    if (const int refused = terminal.start(instance); refused != HeadlessTerminal::EXIT_NORMAL)
        return refused;
    return QCoreApplication::exec();
}

// --test N MODE: one unit's port, one command and its answer, printed; no display.
int RunTest(const TerminalCommandLine& line)
{
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    const QString files = line.filesDirectory(QCoreApplication::applicationDirPath());
    const QString config = line.configFile(QCoreApplication::applicationDirPath());
    if (!QFileInfo(config).isFile()) {
        EarlyCommandLine::WriteError(SharedTexts::ConfigNotFoundMessage(config));
        return HeadlessTerminal::EXIT_CONFIG;
    }
    SingleInstance instance(TERMINAL_INSTANCE_NAME, config);
    QtSerialPortFactory ports(files);
    IcmpPinger pinger;
    TerminalEngine engine(ports, pinger, files, line.configPath);
    switch (engine.formLoad(instance)) {
    case TerminalEngine::LoadResult::Loaded:
        break;
    case TerminalEngine::LoadResult::SecondCopy:
        if (!instance.lockError().isEmpty()) {
            EarlyCommandLine::WriteError(instance.lockError());
            return HeadlessTerminal::EXIT_CONFIG;
        }
        // The running copy holds the unit's port; a test beside it would take its commands.
        EarlyCommandLine::WriteError(
            TerminalTexts::TestBesideCopyMessage(config, instance.lockPath()));
        return HeadlessTerminal::EXIT_SECOND_COPY;
    case TerminalEngine::LoadResult::ConfigMissing:
        return HeadlessTerminal::EXIT_CONFIG;
    }
    UnitCheck check(engine, line.testUnit, line.testMode);
    int exitCode = UnitCheck::EXIT_FAILED;
    QObject::connect(&check, &UnitCheck::finished, QCoreApplication::instance(),
                     [&exitCode](int code) {
                         exitCode = code;
                         QCoreApplication::quit();
                     });
    check.start();
    QCoreApplication::exec();
    engine.closeAll();
    std::fputs(check.report().toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return exitCode;
}

// The window and everything on a display live in the window's own library, loaded only here.
int RunWindow(int& argc, char* argv[], const TerminalCommandLine& line)
{
    WindowModule module(TERMINAL_INSTANCE_NAME);
    const auto windowMain =
        reinterpret_cast<TerminalWindowMain>(module.entry(TERMINAL_WINDOW_ENTRY));
    if (!windowMain) {
        EarlyCommandLine::WriteError(
            SharedTexts::WindowModuleMessage(module.path(), module.error()));
        return WindowModule::EXIT_NO_MODULE;
    }
    return windowMain(argc, argv, line);
}

// [Log] File of the configuration; without it the file is kept unless the journal has the record.
bool LogFileWanted(const TerminalCommandLine& line)
{
    const QString config = line.configFile(EarlyCommandLine::ProgramDirectory());
    const std::optional<QString> value =
        Pub_Ini(QFileInfo(config).absolutePath())
            .iniFind(config, QStringLiteral("Log"), QStringLiteral("File"));
    const QString word = value.value_or(QString()).trimmed().toLower();
    if (word == QStringLiteral("false") || word == QStringLiteral("0") ||
        word == QStringLiteral("no") || word == QStringLiteral("off"))
        return false;
    if (word == QStringLiteral("true") || word == QStringLiteral("1") ||
        word == QStringLiteral("yes") || word == QStringLiteral("on"))
        return true;
    return !LastingLog::StandardErrorIsJournal();
}
} // namespace

int main(int argc, char* argv[])
{
    TerminalCommandLine line;
    if (const std::optional<int> end =
            TerminalCommandLine::parse(EarlyCommandLine::Arguments(argc, argv), &line))
        return *end;
    if (line.checkConfig) {
        // Qt's TLS backend, which reads the certificates, wants an application object.
        QCoreApplication app(argc, argv);
        const QString directory = EarlyCommandLine::ProgramDirectory();
        QString report;
        const int status = TerminalConfigCheck::Run(line.configFile(directory),
                                                    line.filesDirectory(directory), &report);
        std::fputs(report.toLocal8Bit().constData(), stdout);
        return status;
    }
    if (!line.needsNoDisplay() && EarlyCommandLine::DisplayMissing(argc, argv)) {
        // The window would tell a missing file in a box; without a display it is told here.
        const QString config = line.configFile(EarlyCommandLine::ProgramDirectory());
        if (!QFileInfo(config).isFile()) {
            EarlyCommandLine::WriteError(SharedTexts::ConfigNotFoundMessage(config));
            return ExitStatus::CONFIG;
        }
        EarlyCommandLine::WriteError(SharedTexts::NO_DISPLAY_MESSAGE);
        return ExitStatus::TRANSIENT;
    }
    LastingLog::Options logOptions;
    logOptions.file = LogFileWanted(line);
    logOptions.fileCap = LastingLog::CapFromEnvironment();
    const bool testing = line.testUnit != 0;
    // --test answers on standard output; its log stays in the file unless asked for.
    if (testing && !line.verbose)
        logOptions.standardErrorLevel = QtCriticalMsg;
    // A test is ended by Ctrl+C as any command; the other modes end through their watcher.
    if (!testing)
        SignalWatcher::BlockStopSignals();
    LastingLog lastingLog(TERMINAL_INSTANCE_NAME, logOptions);
    if (line.needsNoDisplay()) {
        QCoreApplication app(argc, argv);
        return testing ? RunTest(line) : RunHeadless(line);
    }
    return RunWindow(argc, argv, line);
}
