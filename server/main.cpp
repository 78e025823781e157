#include "appsetup.h"
#include "earlycommandline.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "qtmessageboxes.h"
#include "server/headlessserver.h"
#include "server/mqtthub.h"
#include "server/servercommandline.h"
#include "server/servertexts.h"
#include "serverwindow.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "trayicon.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <csignal>
#include <optional>

namespace {
const QString INSTANCE_NAME = QStringLiteral("quillon_server");

std::optional<ServerSettings> settingsOf(const QCoreApplication& app, const ServerCommandLine& line)
{
    QString error;
    std::optional<ServerSettings> settings = line.settings(app.applicationDirPath(), &error);
    if (!settings)
        EarlyCommandLine::WriteError(error);
    return settings;
}

// No display at all: listening and the hub at once, ended by SIGTERM or SIGINT.
int runHeadless(QCoreApplication& app, const ServerCommandLine& line)
{
    std::optional<ServerSettings> settings = settingsOf(app, line);
    if (!settings)
        return HeadlessServer::EXIT_FAILED;
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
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

int runWindow(QApplication& app, const ServerCommandLine& line)
{
    std::optional<ServerSettings> settings = settingsOf(app, line);
    if (!settings)
        return HeadlessServer::EXIT_FAILED;
    LinkTls tls = ServerTlsOptions::load({settings->tlsFiles, settings->tlsOnly});
    if (tls.isRequested() && !tls.isUsable()) {
        EarlyCommandLine::WriteError(tls.error());
        return HeadlessServer::EXIT_FAILED;
    }
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    SingleInstance single(INSTANCE_NAME);
    SystemAdapterSource adapters;
    ServerWindow window(adapters);
    window.engine().connections().setTls(std::move(tls), settings->tlsOnly);
    std::unique_ptr<MqttHub> hub;
    EndOnStopSignals(stopSignals, &window, [&window, &hub] {
        if (hub) {
            QObject::disconnect(&hub->broker(), nullptr, &window.alertList(), nullptr);
            hub->stop();
        }
        window.engine().closeAll();
        window.tray().RemoveTrayIcon();
    });
    if (!window.Form_Load(!single.acquire()))
        return 0;
    // Without a configuration file or options the window starts as it always has.
    const bool configured = settings->fromFile || line.port || line.mqttUrl;
    if (configured)
        window.Txt_NIC_Port()->setText(QString::number(settings->port));
    QString error;
    hub = MqttHub::FromSettings(window.engine(), *settings, &error);
    if (!error.isEmpty())
        qCWarning(lcServerMqtt).noquote() << error << ServerTexts::NO_HUB_DETAIL;
    if (hub) {
        QObject::connect(&window.engine(), &ServerEngine::unitHealthChanged, hub.get(),
                         &MqttHub::setUnitHealth);
        // A lost broker is an alert until the session is back.
        AlertList& alerts = window.alertList();
        QObject::connect(&hub->broker(), &BrokerClient::disconnected, &alerts,
                         [&alerts](const QString& reason) { alerts.setBrokerLost(true, reason); });
        QObject::connect(&hub->broker(), &BrokerClient::connected, &alerts,
                         [&alerts] { alerts.setBrokerLost(false, QString()); });
    }
    if (settings->alertSound == ServerSettings::SOUND_BELL)
        window.setAlertSound([] { QApplication::beep(); });
    else if (!settings->alertSound.isEmpty())
        window.setAlertSound([command = settings->alertSound] {
            QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        });
    window.show();
    if (settings->fromFile && settings->listenAtStart)
        window.Cmd_NIC_Listen_Click();
    if (hub)
        hub->start();
    const int code = app.exec();
    // Its own leaving is no lost broker.
    if (hub)
        QObject::disconnect(&hub->broker(), nullptr, &window.alertList(), nullptr);
    hub.reset(); // offline before the window and its connections go
    return code;
}
} // namespace

int main(int argc, char* argv[])
{
    ServerCommandLine line;
    if (const std::optional<int> end =
            ServerCommandLine::parse(EarlyCommandLine::Arguments(argc, argv), &line))
        return *end;
    LastingLog lastingLog(INSTANCE_NAME);
    if (line.headless) {
        QCoreApplication app(argc, argv);
        qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                                << ServerTexts::STARTED_HEADLESS_DETAIL;
        return runHeadless(app, line);
    }
    QApplication app(argc, argv);
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                            << ServerTexts::STARTED_DETAIL;
    return runWindow(app, line);
}
