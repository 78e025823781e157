#include "appsetup.h"
#include "earlycommandline.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "program.h"
#include "qtmessageboxes.h"
#include "servertlsoptions.h"
#include "serverwindow.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "trayicon.h"

#include <QApplication>
#include <QCommandLineParser>
#include <csignal>
#include <optional>

namespace {
// Read before any application object, so that help, version and usage errors need no display.
std::optional<int> processCommandLine(const QStringList& arguments,
                                      ServerTlsOptions::Settings& tlsSettings)
{
    QCoreApplication::setApplicationName(QStringLiteral("quillon_server"));
    QCoreApplication::setApplicationVersion(QUILLON_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillon server: the control point that sends alarm commands to the "
                       "terminals connected to it over TCP."));
    parser.addHelpOption();
    parser.addVersionOption();
    const ServerTlsOptions tlsOptions;
    tlsOptions.addTo(parser);
    if (const std::optional<int> end = EarlyCommandLine::Parse(parser, arguments))
        return end;
    tlsSettings = tlsOptions.read(parser);
    return std::nullopt;
}
} // namespace

int main(int argc, char* argv[])
{
    ServerTlsOptions::Settings tlsSettings;
    if (const std::optional<int> end =
            processCommandLine(EarlyCommandLine::Arguments(argc, argv), tlsSettings))
        return *end;
    LinkTls tls = ServerTlsOptions::load(tlsSettings);
    if (tls.isRequested() && !tls.isUsable()) {
        EarlyCommandLine::WriteError(tls.error());
        return EarlyCommandLine::EXIT_USAGE;
    }
    LastingLog lastingLog(QStringLiteral("quillon_server"));
    QApplication app(argc, argv);
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion() << "started";
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    SingleInstance single(QStringLiteral("quillon_server"));
    SystemAdapterSource adapters;
    ServerWindow window(adapters);
    window.engine().connections().setTls(std::move(tls), tlsSettings.tlsOnly);
    // A stop signal ends the window as the headless terminal ends: no question, sockets closed.
    const auto end = [&window](int number) {
        qCInfo(lcApp).noquote() << "signal" << number << "received, closing";
        window.engine().closeAll();
        window.tray().RemoveTrayIcon();
        QCoreApplication::exit(0);
    };
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &window, end);
    // A hang-up (the starting terminal gone) ends the window the same way, not silently.
    stopSignals.watchHangUp();
    QObject::connect(&stopSignals, &SignalWatcher::reloadRequested, &window,
                     [end] { end(SIGHUP); });
    if (!window.Form_Load(!single.acquire()))
        return 0;
    window.show();
    return app.exec();
}
