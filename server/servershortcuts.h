#pragma once

#include <QKeySequence>

// The server's keyboard shortcuts beyond its buttons' own keys; the man page lists them.
namespace ServerShortcuts {
// From any of the server's windows.
inline const QKeySequence ALERT_WINDOW(Qt::Key_F8);
inline const QKeySequence HISTORY_VIEWER(Qt::Key_F7);
// In the alert window, besides the buttons' Alt+A and Alt+L.
inline const QKeySequence ACKNOWLEDGE(Qt::CTRL | Qt::Key_Return);
inline const QKeySequence ACKNOWLEDGE_ALL(Qt::CTRL | Qt::SHIFT | Qt::Key_Return);
} // namespace ServerShortcuts
