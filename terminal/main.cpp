#include "appsetup.h"
#include "icmppinger.h"
#include "qtmessageboxes.h"
#include "qtserialportfactory.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "terminalwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    const QString programDir = QCoreApplication::applicationDirPath();
    SingleInstance instance(QStringLiteral("quillon_terminal"));
    SystemAdapterSource adapters;
    QtSerialPortFactory ports(programDir);
    IcmpPinger pinger;
    TerminalWindow window(adapters, nullptr, ports, pinger, programDir);
    if (!window.Form_Load(instance))
        return TerminalWindow::EXIT_REFUSED;
    window.show();
    return app.exec();
}
