#include "appsetup.h"
#include "earlycommandline.h"
#include "exitstatus.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "qtmessageboxes.h"
#include "server/headlessserver.h"
#include "server/mqtthub.h"
#include "server/servercommandline.h"
#include "server/serverconfigcheck.h"
#include "server/servertexts.h"
#include "serverwindow.h"
#include "sharedtexts.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "trayicon.h"

#include <QApplication>
#include <QLineEdit>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {
const QString INSTANCE_NAME = QStringLiteral("quillon_server");

std::optional<ServerSettings> settingsOf(const ServerCommandLine& line)
{
    QString error;
    std::optional<ServerSettings> settings =
        line.settings(EarlyCommandLine::ProgramDirectory(), &error);
    if (!settings)
        EarlyCommandLine::WriteError(error);
    return settings;
}

// No display at all: listening and the hub at once, ended by SIGTERM or SIGINT; SIGHUP reads
// the configuration again.
int runHeadless(QCoreApplication& app, const ServerCommandLine& line, ServerSettings settings)
{
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    HeadlessServer server(settings);
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &server, &HeadlessServer::stop);
    stopSignals.watchHangUp();
    QObject::connect(&stopSignals, &SignalWatcher::reloadRequested, &server, [&server, &line] {
        qCInfo(lcApp).noquote() << ServerTexts::ReloadDetail(
            line.configPath.isEmpty()
                ? ServerSettings::DefaultPath(EarlyCommandLine::ProgramDirectory())
                : line.configPath);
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

int runWindow(QApplication& app, const ServerCommandLine& line, const ServerSettings& settingsRead)
{
    const std::optional<ServerSettings> settings = settingsRead;
    LinkTls tls = ServerTlsOptions::load({settings->tlsFiles, settings->tlsOnly});
    if (tls.isRequested() && !tls.isUsable()) {
        EarlyCommandLine::WriteError(tls.error());
        return HeadlessServer::EXIT_CONFIG;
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
        if (hub)
            hub->stop();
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
    if (hub)
        QObject::connect(&window.engine(), &ServerEngine::unitHealthChanged, hub.get(),
                         &MqttHub::setUnitHealth);
    window.show();
    if (settings->fromFile && settings->listenAtStart)
        window.Cmd_NIC_Listen_Click();
    if (hub)
        hub->start();
    const int code = app.exec();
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
    if (line.checkConfig) {
        QString report;
        const int status =
            ServerConfigCheck::Run(line, EarlyCommandLine::ProgramDirectory(), &report);
        std::fputs(report.toLocal8Bit().constData(), stdout);
        return status;
    }
    // Read before any display or thread: a bad file ends the start with its own status.
    const std::optional<ServerSettings> settings = settingsOf(line);
    if (!settings)
        return ExitStatus::CONFIG;
    if (!line.headless && EarlyCommandLine::DisplayMissing(argc, argv)) {
        EarlyCommandLine::WriteError(SharedTexts::NO_DISPLAY_MESSAGE);
        return ExitStatus::TRANSIENT;
    }
    SignalWatcher::BlockStopSignals();
    LastingLog lastingLog(INSTANCE_NAME, [&settings] {
        LastingLog::Options options;
        options.file = settings->logFile;
        return options;
    }());
    if (line.headless) {
        QCoreApplication app(argc, argv);
        qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                                << ServerTexts::STARTED_HEADLESS_DETAIL;
        return runHeadless(app, line, *settings);
    }
    QApplication app(argc, argv);
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                            << ServerTexts::STARTED_DETAIL;
    return runWindow(app, line, *settings);
}
