#include "taskbarhint.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace {
const QString XCB_PLATFORM = QStringLiteral("xcb");
constexpr uint32_t NET_WM_STATE_ADD = 1;   // _NET_WM_STATE client message action
constexpr uint32_t SOURCE_APPLICATION = 1; // the request comes from a normal application
constexpr uint32_t MAX_STATES = 64;        // atoms read back from _NET_WM_STATE

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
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

// Before mapping the client owns _NET_WM_STATE: add the atom to what is there (Qt merges its
// own states into the property when it maps the window).
void addToProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                   xcb_atom_t state)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, MAX_STATES);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::vector<xcb_atom_t> states;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    for (const xcb_atom_t present : states)
        if (present == state)
            return;
    states.push_back(state);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
}

// Once mapped the window manager owns the property: ask it through the root window.
void requestFromManager(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root,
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
        hint->apply();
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
        apply();
    return QObject::eventFilter(watched, event);
}

void TaskbarHint::apply()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    const xcb_atom_t netWmState = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (attributes && tree) {
        if (attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            addToProperty(connection, window, netWmState, skipTaskbar);
        else
            requestFromManager(connection, window, tree->root, netWmState, skipTaskbar);
        xcb_flush(connection);
    }
    free(attributes);
    free(tree);
}
