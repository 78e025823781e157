#include "appsetup.h"

#include "framecentring.h"
#include "songfont.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

void InstallChineseTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

void SetupMainWindow(QWidget* window, const QSize& innerSize)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(innerSize);
    // Fixed geometry: the controls' texts fit only at the size they were laid out for, whatever
    // size the desktop gives its own fonts.
    window->setFont(WindowFont());
    FrameCentring::install(window);
}
