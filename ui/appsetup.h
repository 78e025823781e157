#pragma once

class QApplication;
class QSize;
class QWidget;

// Loads Qt's own zh_CN translation whatever the locale, so standard buttons read in Chinese.
void InstallChineseTranslations(QApplication& app);
// Fixed single border, minimise but no maximise button, fixed inner size, a font fixed in pixels,
// centred on the screen.
void SetupMainWindow(QWidget* window, const QSize& innerSize);
