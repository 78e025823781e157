#include "serverwindowmain.h"

#include "appsetup.h"
#include "earlycommandline.h"
#include "exitstatus.h"
#include "fatalexit.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "processexit.h"
#include "qtmessageboxes.h"
#include "server/headlessserver.h"
#include "server/mqtthub.h"
#include "server/serverhistory.h"
#include "server/servertexts.h"
#include "server/servertlsoptions.h"
#include "serverwindow.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "trayicon.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <memory>
#include <optional>

namespace {
int RunWindow(QApplication& app, const ServerCommandLine& line)
{
    std::optional<ServerSettings> settings = SettingsOf(app, line);
    if (!settings)
        return HeadlessServer::EXIT_CONFIG;
    LinkTls tls = ServerTlsOptions::load({settings->tlsFiles, settings->tlsOnly});
    if (tls.isRequested() && !tls.isUsable()) {
        EarlyCommandLine::WriteError(tls.error());
        return HeadlessServer::EXIT_CONFIG;
    }
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    // One hub per configuration: a window on the service's file ends here, the broker untouched;
    // a stop signal ends it in its box too.
    SingleInstance configuration(SERVER_INSTANCE_NAME, settings->path);
    const QMetaObject::Connection refusing =
        QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &app,
                         [] { ProcessExit::now(ServerEngine::EXIT_CONFIG_HELD); });
    if (settings->fromFile && !ServerEngine::ClaimConfiguration(configuration, settings->path))
        return ServerEngine::EXIT_CONFIG_HELD;
    QObject::disconnect(refusing);
    SingleInstance single(SERVER_INSTANCE_NAME);
    SystemAdapterSource adapters;
    ServerWindow window(adapters);
    window.engine().connections().setTls(std::move(tls), settings->tlsOnly);
    std::unique_ptr<MqttHub> hub;
    std::unique_ptr<ServerHistory> history;
    EndOnStopSignals(stopSignals, &window, [&window, &hub, &history] {
        // The connections first: the outcomes of the commands they leave waiting go out before
        // the hub says the server is offline.
        window.engine().closeAll();
        if (history)
            history->stop();
        if (hub) {
            QObject::disconnect(&hub->broker(), nullptr, &window.alertList(), nullptr);
            hub->stop();
        }
        window.tray().RemoveTrayIcon();
    });
    if (!window.formLoad(!single.acquire()))
        return 0;
    // A history that cannot be kept is warned about; the alarms run without it.
    QString historyError;
    history = ServerHistory::FromSettings(window.engine(), *settings, &historyError);
    if (history) {
        history->start();
        window.setHistory(&history->store());
    } else {
        qCWarning(lcServerHistory).noquote() << historyError;
    }
    // Without a configuration file or options the window starts as it always has.
    const bool configured = settings->fromFile || line.port || line.mqttUrl;
    if (configured)
        window.Txt_NIC_Port()->setText(QString::number(settings->port));
    QString error;
    hub = MqttHub::FromSettings(window.engine(), *settings, &error);
    if (!error.isEmpty())
        qCWarning(lcServerMqtt).noquote() << ServerTexts::NoHubDetail(error);
    if (hub)
        window.watchBroker(hub->broker());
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
    window.setHistory(nullptr);
    history.reset();
    return code;
}
} // namespace

int QuillonServerWindowMain(int& argc, char** argv, const ServerCommandLine& line)
{
    std::optional<FatalExit> noDisplay(std::in_place, ExitStatus::TRANSIENT);
    // A display that cannot be opened ends the start with its cause and 1, not an abort.
    QApplication app(argc, argv);
    noDisplay.reset();
    qCInfo(lcApp).noquote() << ServerTexts::StartedDetail(app.applicationName(),
                                                          app.applicationVersion());
    return RunWindow(app, line);
}
