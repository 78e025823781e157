#include "appsetup.h"

#include "framecentring.h"
#include "logcategories.h"
#include "returnkeybuttons.h"
#include "sharedtexts.h"
#include "signalwatcher.h"
#include "songfont.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <csignal>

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
    ReturnKeyButtons::install();
}

void EndOnStopSignals(SignalWatcher& signalWatcher, QObject* context,
                      std::function<void()> closeAll)
{
    const auto end = [closeAll = std::move(closeAll)](int number) {
        qCInfo(lcApp).noquote() << SharedTexts::SignalDetail(number);
        closeAll();
        QCoreApplication::exit(0);
    };
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, context, end);
    // A hang-up (the starting terminal gone) ends the window the same way, not silently.
    signalWatcher.watchHangUp();
    QObject::connect(&signalWatcher, &SignalWatcher::reloadRequested, context,
                     [end] { end(SIGHUP); });
}
