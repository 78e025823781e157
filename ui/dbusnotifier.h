#pragma once

#include "desktopnotifier.h"

// The freedesktop notification service on the session bus (org.freedesktop.Notifications),
// called without waiting for its answer; a failed call is noted in the lasting log.
class DbusNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    static constexpr int NORMAL_TIMEOUT = -1; // the service's own choice
    static constexpr int URGENT_TIMEOUT = 0;  // milliseconds: 0 never expires

    explicit DbusNotifier(const QString& applicationName, QObject* parent = nullptr);

    bool available() const override;
    void notify(const QString& summary, const QString& body, bool urgent) override;

private:
    // Whether the session has a bus to reach, without starting one.
    static bool sessionBusKnown();

    QString m_applicationName;
};
