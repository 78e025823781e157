#include "taskbarhint.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
const QString XCB_PLATFORM = QStringLiteral("xcb");
constexpr uint32_t NET_WM_STATE_ADD = 1;   // _NET_WM_STATE client message action
constexpr uint32_t SOURCE_APPLICATION = 1; // the request comes from a normal application

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    free(reply);
    return atom;
}

// Once mapped the window manager owns the property: ask it through the root window.
void RequestFromManager(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root,
                        xcb_atom_t netWmState, xcb_atom_t state)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = netWmState;
    message.data.data32[0] = NET_WM_STATE_ADD;
    message.data.data32[1] = state;
    message.data.data32[2] = XCB_ATOM_NONE;
    message.data.data32[3] = SOURCE_APPLICATION;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}
} // namespace

void TaskbarHint::install(QWidget* window)
{
    if (!onX11() || window->findChild<TaskbarHint*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* hint = new TaskbarHint(window);
    if (window->isVisible())
        hint->shown();
}

bool TaskbarHint::onX11()
{
    return QGuiApplication::platformName() == XCB_PLATFORM &&
           qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

TaskbarHint::TaskbarHint(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool TaskbarHint::eventFilter(QObject* watched, QEvent* event)
{
    // A window shown again after a hide was withdrawn, and the manager dropped its states.
    if (watched == m_window && event->type() == QEvent::Show)
        shown();
    else if (watched == m_handle && event->type() == QEvent::Expose && m_pending)
        apply(); // exposed: mapped, and so managed
    return QObject::eventFilter(watched, event);
}

void TaskbarHint::shown()
{
    m_pending = true;
    QWindow* handle = m_window->windowHandle();
    if (handle && handle != m_handle) {
        handle->installEventFilter(this);
        m_handle = handle;
    }
    apply();
}

void TaskbarHint::apply()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t netWmState = InternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    // Asked of the manager once it manages the window, never set before the window is mapped:
    // xfwm4 offers no minimise to a window that comes with skip-taskbar already set.
    if (attributes && tree && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        RequestFromManager(connection, window, tree->root, netWmState, skipTaskbar);
        xcb_flush(connection);
        m_pending = false;
    }
    free(attributes);
    free(tree);
}
