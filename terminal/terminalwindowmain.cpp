#include "terminalwindowmain.h"

#include "appsetup.h"
#include "exitstatus.h"
#include "fatalexit.h"
#include "messageboxes.h"
#include "qtmessageboxes.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "systemadaptersource.h"
#include "terminal/icmppinger.h"
#include "terminal/qtserialportfactory.h"
#include "terminal/terminalengine.h"
#include "terminalwindow.h"
#include "trayicon.h"

#include <QApplication>
#include <optional>

namespace {
int RunWindow(QApplication& app, const TerminalCommandLine& line)
{
    InstallChineseTranslations(app);
    QtMessageBoxes boxes;
    MessageBoxes::install(&boxes);
    SignalWatcher stopSignals;
    const QString files = line.filesDirectory(QCoreApplication::applicationDirPath());
    // One copy per configuration file: two terminals on two files may share a PC.
    SingleInstance instance(TERMINAL_INSTANCE_NAME,
                            line.configFile(QCoreApplication::applicationDirPath()));
    SystemAdapterSource adapters;
    QtSerialPortFactory ports(files);
    IcmpPinger pinger;
    TerminalWindow window(adapters, nullptr, ports, pinger, files, line.configPath);
    EndOnStopSignals(stopSignals, &window, [&window] {
        if (window.engine().link().isOn())
            window.engine().link().Cmd_NIC_Connect_Click();
        window.engine().closeAll();
        window.tray().RemoveTrayIcon();
    });
    if (!window.formLoad(instance))
        return TerminalWindow::EXIT_REFUSED;
    window.show();
    if (line.connect)
        window.engine().link().Cmd_NIC_Connect_Click();
    return app.exec();
}
} // namespace

int QuillonTerminalWindowMain(int& argc, char** argv, const TerminalCommandLine& line)
{
    std::optional<FatalExit> noDisplay(std::in_place, ExitStatus::TRANSIENT);
    // A display that cannot be opened ends the start with its cause and 1, not an abort.
    QApplication app(argc, argv);
    noDisplay.reset();
    return RunWindow(app, line);
}
