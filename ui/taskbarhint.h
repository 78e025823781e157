#pragma once

#include <QObject>

class QWidget;

// Keeps a top-level window off the taskbar under an X11 window manager: the EWMH
// skip-taskbar state, set again whenever the window is shown. Other platforms: nothing.
class TaskbarHint : public QObject
{
    Q_OBJECT
public:
    // The hint lives as a child of window.
    static void install(QWidget* window);
    // Whether the application runs on Qt's X11 (xcb) platform.
    static bool onX11();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TaskbarHint(QWidget* window);
    void apply();

    QWidget* m_window = nullptr;
};
