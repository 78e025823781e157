#include "appsetup.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "program.h"
#include "qtmessageboxes.h"
#include "servertlsoptions.h"
#include "serverwindow.h"
#include "singleinstance.h"
#include "systemadaptersource.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {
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

ServerTlsOptions::Settings processCommandLine(QCoreApplication& app)
{
    app.setApplicationName(QStringLiteral("quillon_server"));
    app.setApplicationVersion(QUILLON_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle(Program::Server));
    parser.addHelpOption();
    parser.addVersionOption();
    const ServerTlsOptions tlsOptions;
    tlsOptions.addTo(parser);
    parser.process(app);
    return tlsOptions.read(parser);
}
} // namespace

int main(int argc, char* argv[])
{
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        processCommandLine(textOnly); // prints and ends the process
        return 0;
    }
    LastingLog lastingLog(QStringLiteral("quillon_server"));
    QApplication app(argc, argv);
    const ServerTlsOptions::Settings tlsSettings = processCommandLine(app);
    LinkTls tls = ServerTlsOptions::load(tlsSettings);
    if (tls.isRequested() && !tls.isUsable()) {
        qCCritical(lcServerLink).noquote() << "TLS unusable:" << tls.error();
        std::fprintf(stderr, "quillon_server: %s\n", qPrintable(tls.error()));
        return 2;
    }
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion() << "started";
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SingleInstance single(QStringLiteral("quillon_server"));
    SystemAdapterSource adapters;
    ServerWindow window(adapters);
    window.engine().connections().setTls(std::move(tls), tlsSettings.tlsOnly);
    if (!window.Form_Load(!single.acquire()))
        return 0;
    window.show();
    return app.exec();
}
