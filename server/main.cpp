#include "earlycommandline.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "server/headlessserver.h"
#include "server/servercommandline.h"
#include "server/serverengine.h"
#include "server/servertexts.h"
#include "serverwindowmain.h"
#include "sharedtexts.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "windowmodule.h"

#include <QCoreApplication>
#include <csignal>
#include <optional>

namespace {
// No display at all: listening and the hub at once, ended by SIGTERM or SIGINT.
int runHeadless(QCoreApplication& app, const ServerCommandLine& line)
{
    std::optional<ServerSettings> settings = SettingsOf(app, line);
    if (!settings)
        return HeadlessServer::EXIT_FAILED;
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    // One hub per configuration, whoever runs it.
    SingleInstance configuration(SERVER_INSTANCE_NAME, settings->path);
    if (settings->fromFile && !configuration.acquire()) {
        EarlyCommandLine::WriteError(
            ServerTexts::ConfigHeldMessage(settings->path, configuration.lockPath()));
        return ServerEngine::EXIT_CONFIG_HELD;
    }
    SignalWatcher stopSignals;
    HeadlessServer server(*settings);
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &server, &HeadlessServer::stop);
    // A hang-up ends it the same way, with its line, rather than killing it silently.
    stopSignals.watchHangUp();
    QObject::connect(&stopSignals, &SignalWatcher::reloadRequested, &server,
                     [&server] { server.stop(SIGHUP); });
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
    LastingLog lastingLog(SERVER_INSTANCE_NAME);
    if (line.headless) {
        QCoreApplication app(argc, argv);
        qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                                << ServerTexts::STARTED_HEADLESS_DETAIL;
        return runHeadless(app, line);
    }
    return runWindow(argc, argv, line);
}
