#include "appsetup.h"
#include "qtmessageboxes.h"
#include "serverwindow.h"
#include "singleinstance.h"
#include "systemadaptersource.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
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
