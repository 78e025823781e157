#include "appsetup.h"
#include "terminalwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallChineseTranslations(app);
    TerminalWindow window;
    window.show();
    return app.exec();
}
