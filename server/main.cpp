#include "earlycommandline.h"
#include "exitstatus.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "server/headlessserver.h"
#include "server/servercommandline.h"
#include "server/serverconfigcheck.h"
#include "server/servertexts.h"
#include "serverwindowmain.h"
#include "sharedtexts.h"
#include "signalwatcher.h"
#include "windowmodule.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {
// The configuration of the command line, read before any application object or display.
std::optional<ServerSettings> SettingsOf(const ServerCommandLine& line)
{
    QString error;
    std::optional<ServerSettings> settings =
        line.settings(EarlyCommandLine::ProgramDirectory(), &error);
    if (!settings)
        EarlyCommandLine::WriteError(error);
    return settings;
}

QString ConfigPathOf(const ServerCommandLine& line)
{
    return line.configPath.isEmpty()
               ? ServerSettings::DefaultPath(EarlyCommandLine::ProgramDirectory())
               : line.configPath;
}

// No display at all: listening and the hub at once, ended by SIGTERM or SIGINT; SIGHUP reads
// the configuration again.
int runHeadless(QCoreApplication& app, const ServerCommandLine& line,
                const ServerSettings& settings)
{
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    HeadlessServer server(settings);
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &server, &HeadlessServer::stop);
    stopSignals.watchHangUp();
    QObject::connect(&stopSignals, &SignalWatcher::reloadRequested, &server, [&server, &line] {
        qCInfo(lcApp).noquote() << ServerTexts::ReloadDetail(ConfigPathOf(line));
        QString error;
        if (const std::optional<ServerSettings> next =
                line.settings(EarlyCommandLine::ProgramDirectory(), &error))
            server.reload(*next);
        else
            qCWarning(lcApp).noquote() << ServerTexts::ReloadRefusedDetail(error);
    });
    QObject::connect(&server, &HeadlessServer::finished, &app, &QCoreApplication::quit);
    if (const int refused = server.start(); refused != HeadlessServer::EXIT_NORMAL)
        return refused;
    return app.exec();
}

// The window and everything on a display live in the window's own library, loaded only here.
int runWindow(int& argc, char* argv[], const ServerCommandLine& line)
{
    WindowModule module(SERVER_INSTANCE_NAME);
    const auto windowMain = reinterpret_cast<ServerWindowMain>(module.entry(SERVER_WINDOW_ENTRY));
    if (!windowMain) {
        EarlyCommandLine::WriteError(
            SharedTexts::WindowModuleMessage(module.path(), module.error()));
        return WindowModule::EXIT_NO_MODULE;
    }
    return windowMain(argc, argv, line);
}
} // namespace

int main(int argc, char* argv[])
{
    ServerCommandLine line;
    if (const std::optional<int> end =
            ServerCommandLine::parse(EarlyCommandLine::Arguments(argc, argv), &line))
        return *end;
    if (line.history) {
        // A reader beside a running server: no lasting log of its own, no lock.
        QCoreApplication app(argc, argv);
        const std::optional<ServerSettings> settings = SettingsOf(line);
        return settings ? line.printHistory(*settings) : ExitStatus::CONFIG;
    }
    if (line.checkConfig) {
        // Qt's TLS backend, which reads the certificates, wants an application object.
        QCoreApplication app(argc, argv);
        QString report;
        const int status =
            ServerConfigCheck::Run(line, EarlyCommandLine::ProgramDirectory(), &report);
        std::fputs(report.toLocal8Bit().constData(), stdout);
        return status;
    }
    // Read before any display or thread: a bad file ends the start with its own status.
    const std::optional<ServerSettings> settings = SettingsOf(line);
    if (!settings)
        return ExitStatus::CONFIG;
    if (!line.headless && EarlyCommandLine::DisplayMissing(argc, argv)) {
        EarlyCommandLine::WriteError(SharedTexts::NO_DISPLAY_MESSAGE);
        return ExitStatus::TRANSIENT;
    }
    // Before any thread exists: none that Qt starts later may take a stop signal.
    SignalWatcher::BlockStopSignals();
    LastingLog::Options logOptions;
    logOptions.file = settings->logFile;
    logOptions.fileCap = LastingLog::CapFromEnvironment();
    LastingLog lastingLog(SERVER_INSTANCE_NAME, logOptions);
    // A mistyped key is never taken silently, whichever way the program starts.
    for (const QString& warning : ServerConfigCheck::KeyWarnings(settings->path))
        qCWarning(lcApp).noquote() << ServerTexts::InFileMessage(settings->path, warning);
    if (line.headless) {
        QCoreApplication app(argc, argv);
        qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                                << ServerTexts::STARTED_HEADLESS_DETAIL;
        return runHeadless(app, line, *settings);
    }
    return runWindow(argc, argv, line);
}
