#include "appsetup.h"
#include "lastinglog.h"
#include "logcategories.h"
#include "program.h"
#include "qtmessageboxes.h"
#include "serverwindow.h"
#include "singleinstance.h"
#include "systemadaptersource.h"

#include <QApplication>
#include <QCommandLineParser>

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

void processCommandLine(QCoreApplication& app)
{
    app.setApplicationName(QStringLiteral("quillon_server"));
    app.setApplicationVersion(QUILLON_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle(Program::Server));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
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
    processCommandLine(app);
    qCInfo(lcApp).noquote() << app.applicationName() << app.applicationVersion() << "started";
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SingleInstance single(QStringLiteral("quillon_server"));
    SystemAdapterSource adapters;
    ServerWindow window(adapters);
    if (!window.Form_Load(!single.acquire()))
        return 0;
    window.show();
    return app.exec();
}
