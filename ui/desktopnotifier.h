#pragma once

#include <QObject>
#include <QString>

// The seam over the desktop's notification service: a passing note that need not wait for a
// tray. A test puts a recorder in its place.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the desktop runs (or would start) a notification service.
    virtual bool available() const = 0;
    // Hands the note on without waiting for the service; urgent ones stay until dismissed.
    virtual void notify(const QString& summary, const QString& body, bool urgent) = 0;
};
