#include "serverwindowmain.h"

#include "appsetup.h"
#include "earlycommandline.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "qtmessageboxes.h"
#include "server/headlessserver.h"
#include "server/mqtthub.h"
#include "server/servertexts.h"
#include "server/servertlsoptions.h"
#include "serverwindow.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "trayicon.h"

#include <QApplication>
#include <QLineEdit>
#include <memory>

namespace {
int runWindow(QApplication& app, const ServerCommandLine& line)
{
    std::optional<ServerSettings> settings = SettingsOf(app, line);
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
    // One hub per configuration: a window on the service's file ends here, the broker untouched.
    SingleInstance configuration(SERVER_INSTANCE_NAME, settings->path);
    if (settings->fromFile && !ServerEngine::ClaimConfiguration(configuration, settings->path))
        return ServerEngine::EXIT_CONFIG_HELD;
    SignalWatcher stopSignals;
    SingleInstance single(SERVER_INSTANCE_NAME);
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

int QuillonServerWindowMain(int& argc, char** argv, const ServerCommandLine& line)
{
    QApplication app(argc, argv);
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                            << ServerTexts::STARTED_DETAIL;
    return runWindow(app, line);
}
