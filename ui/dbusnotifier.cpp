#include "dbusnotifier.h"

#include "logcategories.h"
#include "sharedtexts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

namespace {
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
constexpr uchar URGENCY_NORMAL = 1;
constexpr uchar URGENCY_CRITICAL = 2;
} // namespace

DbusNotifier::DbusNotifier(const QString& applicationName, QObject* parent)
    : DesktopNotifier(parent), m_applicationName(applicationName)
{
}

bool DbusNotifier::sessionBusKnown()
{
    // Qt would otherwise start a bus of its own on the display (dbus-launch), which outlives
    // the program; a desktop session names its bus, or keeps it at the runtime directory.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

bool DbusNotifier::available() const
{
    if (!sessionBusKnown())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(SERVICE))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(SERVICE);
}

void DbusNotifier::notify(const QString& summary, const QString& body, bool urgent)
{
    if (!sessionBusKnown())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(urgent ? URGENCY_CRITICAL : URGENCY_NORMAL));
    // Each note on its own (replaces nothing): every alert waits in the window anyway.
    call << m_applicationName << uint(0) << QString() << summary << body << QStringList() << hints
         << (urgent ? URGENT_TIMEOUT : NORMAL_TIMEOUT);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError())
            qCWarning(lcApp).noquote()
                << SharedTexts::NotificationFailedDetail(reply.error().message());
        done->deleteLater();
    });
}
