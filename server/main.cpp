#include "appsetup.h"
#include "headlessserver.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "loggingmessageboxes.h"
#include "mqtthub.h"
#include "qtmessageboxes.h"
#include "servercommandline.h"
#include "serverwindow.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

namespace {
const QString INSTANCE_NAME = QStringLiteral("quillon_server");

// Help and version are answered without a display, before any window system is opened.
bool onlyAsksForText(int argc, char* argv[])
{
    static const QStringList TEXT_OPTIONS = {QStringLiteral("-h"),     QStringLiteral("-?"),
                                             QStringLiteral("--help"), QStringLiteral("--help-all"),
                                             QStringLiteral("-v"),     QStringLiteral("--version")};
    for (int i = 1; i < argc; ++i) {
        if (TEXT_OPTIONS.contains(QString::fromLocal8Bit(argv[i])))
            return true;
    }
    return false;
}

std::optional<ServerSettings> settingsOf(const QCoreApplication& app, const ServerCommandLine& line)
{
    QString error;
    std::optional<ServerSettings> settings = line.settings(app.applicationDirPath(), &error);
    if (!settings) {
        std::fprintf(stderr, "quillon_server: %s\n", error.toLocal8Bit().constData());
        std::fflush(stderr);
    }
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
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SingleInstance single(INSTANCE_NAME);
    SystemAdapterSource adapters;
    ServerWindow window(adapters);
    if (!window.Form_Load(!single.acquire()))
        return 0;
    // Without a configuration file or options the window starts as it always has.
    const bool configured = settings->fromFile || line.port || line.mqttUrl;
    if (configured)
        window.Txt_NIC_Port()->setText(QString::number(settings->port));
    QString error;
    std::unique_ptr<MqttHub> hub = MqttHub::FromSettings(window.engine(), *settings, &error);
    if (!error.isEmpty())
        qCWarning(lcServerMqtt).noquote() << error << "- no MQTT hub";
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
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        ServerCommandLine::parse(textOnly); // prints and ends the process
        return 0;
    }
    LastingLog lastingLog(INSTANCE_NAME);
    if (ServerCommandLine::needsNoDisplay(argc, argv)) {
        QCoreApplication app(argc, argv);
        const ServerCommandLine line = ServerCommandLine::parse(app);
        qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion()
                                << "started without a window";
        return runHeadless(app, line);
    }
    QApplication app(argc, argv);
    const ServerCommandLine line = ServerCommandLine::parse(app);
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion() << "started";
    return runWindow(app, line);
}
