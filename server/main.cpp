#include "earlycommandline.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "server/headlessserver.h"
#include "server/mqtthub.h"
#include "server/servercommandline.h"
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

// --forget NAME: one request on the hub's forget topic, then the end; the hub does the rest.
int runForget(QCoreApplication& app, const ServerCommandLine& line)
{
    std::optional<ServerSettings> settings = SettingsOf(app, line);
    if (!settings)
        return HeadlessServer::EXIT_FAILED;
    QString error;
    std::unique_ptr<BrokerClient> client =
        MqttHub::ClientFromSettings(*settings, QString(), &error);
    if (!client) {
        EarlyCommandLine::WriteError(error.isEmpty() ? ServerTexts::ForgetNoBrokerMessage()
                                                     : error);
        return HeadlessServer::EXIT_FAILED;
    }
    constexpr int BROKER_WAIT = 10000; // milliseconds
    const QString topic = MqttHub::ForgetTopic(settings->prefix());
    int status = HeadlessServer::EXIT_FAILED;
    const auto send = [&] {
        client->publish(topic, line.forget->toUtf8(), false);
        client->stop(); // sends what is queued, then leaves
        EarlyCommandLine::WriteError(ServerTexts::ForgetSentMessage(*line.forget, topic));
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
    if (line.forget) {
        QCoreApplication app(argc, argv);
        return runForget(app, line);
    }
    if (line.headless) {
        QCoreApplication app(argc, argv);
        qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                                << ServerTexts::STARTED_HEADLESS_DETAIL;
        return runHeadless(app, line);
    }
    return runWindow(argc, argv, line);
}
