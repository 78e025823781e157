#include "appsetup.h"
#include "headlessterminal.h"
#include "icmppinger.h"
#include "lastinglog.h"
#include "loggingmessageboxes.h"
#include "qtmessageboxes.h"
#include "qtserialportfactory.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "terminalcommandline.h"
#include "terminalengine.h"
#include "terminalwindow.h"

#include <QApplication>
#include <QCoreApplication>

namespace {
const QString INSTANCE_NAME = QStringLiteral("quillon_terminal");

// No display at all: the engine alone, ended by SIGTERM or SIGINT.
int runHeadless(QCoreApplication& app, const TerminalCommandLine& line)
{
    LoggingMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    SingleInstance instance(INSTANCE_NAME);
    QtSerialPortFactory ports(line.filesDirectory());
    IcmpPinger pinger;
    HeadlessTerminal terminal(ports, pinger, line.filesDirectory(), line.configPath);
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &terminal,
                     &HeadlessTerminal::stop);
    QObject::connect(&terminal, &HeadlessTerminal::finished, &app, &QCoreApplication::quit);
    if (const int refused = terminal.start(instance); refused != HeadlessTerminal::EXIT_NORMAL)
        return refused;
    return app.exec();
}

int runWindow(QApplication& app, const TerminalCommandLine& line)
{
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SingleInstance instance(INSTANCE_NAME);
    SystemAdapterSource adapters;
    QtSerialPortFactory ports(line.filesDirectory());
    IcmpPinger pinger;
    TerminalWindow window(adapters, nullptr, ports, pinger, line.filesDirectory(), line.configPath);
    if (!window.Form_Load(instance))
        return TerminalWindow::EXIT_REFUSED;
    window.show();
    if (line.connect)
        window.engine().link().Cmd_NIC_Connect_Click();
    return app.exec();
}
} // namespace

int main(int argc, char* argv[])
{
    LastingLog lastingLog(INSTANCE_NAME);
    if (TerminalCommandLine::needsNoDisplay(argc, argv)) {
        QCoreApplication app(argc, argv);
        return runHeadless(app, TerminalCommandLine::parse(app));
    }
    QApplication app(argc, argv);
    return runWindow(app, TerminalCommandLine::parse(app));
}
