#include "appsetup.h"
#include "serverwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallChineseTranslations(app);
    ServerWindow window;
    window.show();
    return app.exec();
}
