#pragma once

#include <functional>

class QApplication;
class QObject;
class QSize;
class QWidget;
class SignalWatcher;

// Loads Qt's own zh_CN translation whatever the locale, so standard buttons read in Chinese.
void InstallChineseTranslations(QApplication& app);
// Fixed single border, minimise but no maximise button, fixed inner size, a font fixed in pixels,
// centred on the screen.
void SetupMainWindow(QWidget* window, const QSize& innerSize);
// SIGTERM, SIGINT and SIGHUP end a window as they end the headless programs: one line, then
// closeAll (no question), then the event loop ends with 0.
void EndOnStopSignals(SignalWatcher& signalWatcher, QObject* context,
                      std::function<void()> closeAll);
