#pragma once

#include <QObject>

class QWidget;
class QWindow;

// Keeps a top-level window off the taskbar under an X11 window manager: the EWMH
// skip-taskbar state, asked of the manager whenever the window has been shown and mapped.
// Other platforms: nothing.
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
    // Watches the native window for its map and asks for the hint once it is mapped.
    void shown();
    void apply();

    QWidget* m_window = nullptr;
    QWindow* m_handle = nullptr; // the window's native handle, whose exposure tells the map
    bool m_pending = false;      // shown, the hint not yet asked for
};
