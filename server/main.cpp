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

int main(int argc, char* argv[])
{
    LastingLog lastingLog(QStringLiteral("quillon_server"));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("quillon_server"));
    app.setApplicationVersion(QUILLON_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle(Program::Server));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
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
