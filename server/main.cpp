#include "earlycommandline.h"
#include "exitstatus.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "server/headlessserver.h"
#include "server/mqtthub.h"
#include "server/servercommandline.h"
#include "server/serverconfigcheck.h"
#include "server/serverengine.h"
#include "server/servertexts.h"
#include "serverwindowmain.h"
#include "sharedtexts.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "windowmodule.h"

#include <QCoreApplication>
#include <QTimer>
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
int RunHeadless(QCoreApplication& app, const ServerCommandLine& line,
                const ServerSettings& settings)
{
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    // One hub per configuration, whoever runs it.
    SingleInstance configuration(SERVER_INSTANCE_NAME, settings.path);
    if (settings.fromFile && !configuration.acquire()) {
        EarlyCommandLine::WriteError(
            ServerTexts::ConfigHeldMessage(settings.path, configuration.lockPath()));
        return ServerEngine::EXIT_CONFIG_HELD;
    }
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

// --forget NAME: one request on the hub's forget topic, then the end; the hub does the rest.
int RunForget(QCoreApplication& app, const ServerSettings& settings, const QString& name)
{
    QString error;
    std::unique_ptr<BrokerClient> client = MqttHub::ClientFromSettings(settings, QString(), &error);
    if (!client) {
        EarlyCommandLine::WriteError(error.isEmpty() ? ServerTexts::ForgetNoBrokerMessage()
                                                     : error);
        return HeadlessServer::EXIT_FAILED;
    }
    constexpr int BROKER_WAIT = 10000; // milliseconds
    const QString topic = MqttHub::ForgetTopic(settings.prefix());
    int status = HeadlessServer::EXIT_FAILED;
    const auto send = [&] {
        client->publish(topic, name.toUtf8(), false);
        client->stop(); // sends what is queued, then leaves
        EarlyCommandLine::WriteError(ServerTexts::ForgetSentMessage(name, topic));
        status = HeadlessServer::EXIT_NORMAL;
        app.quit();
    };
    // On the next turn: connected() comes from inside the library's own read step.
    QObject::connect(client.get(), &BrokerClient::connected, &app,
                     [&] { QTimer::singleShot(0, &app, send); });
    QTimer::singleShot(BROKER_WAIT, &app, [&] {
        EarlyCommandLine::WriteError(ServerTexts::ForgetUnreachableMessage(client->brokerName()));
        app.quit();
    });
    client->start();
    app.exec();
    return status;
}

// The window and everything on a display live in the window's own library, loaded only here.
int RunWindow(int& argc, char* argv[], const ServerCommandLine& line)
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
    // A one-off request to the running hub: no display, no lasting log of its own.
    if (line.forget) {
        QCoreApplication app(argc, argv);
        return RunForget(app, *settings, *line.forget);
    }
    if (!line.headless && EarlyCommandLine::DisplayMissing(argc, argv)) {
        EarlyCommandLine::WriteError(SharedTexts::NO_DISPLAY_MESSAGE);
        return ExitStatus::TRANSIENT;
    }
    // Before any thread exists: none that Qt starts later may take a stop signal.
    SignalWatcher::BlockStopSignals();
    LastingLog::Options logOptions;
    logOptions.file = settings->logFile;
    logOptions.fileCap = LastingLog::CapFromEnvironment(settings->logDailyBytes);
    logOptions.keptBytes = settings->logTotalBytes;
    LastingLog lastingLog(SERVER_INSTANCE_NAME, logOptions);
    // A mistyped key is never taken silently, whichever way the program starts.
    for (const QString& warning : ServerConfigCheck::KeyWarnings(settings->path))
        qCWarning(lcApp).noquote() << ServerTexts::InFileMessage(settings->path, warning);
    if (line.headless) {
        QCoreApplication app(argc, argv);
        qCInfo(lcApp).noquote() << ServerTexts::StartedHeadlessDetail(app.applicationName(),
                                                                      app.applicationVersion());
        return RunHeadless(app, line, *settings);
    }
    return RunWindow(argc, argv, line);
}
