#pragma once

#include "childprocess.h"

#include <QString>

// An Xvfb server on a display number that Xvfb itself finds free; no window manager.
class VirtualDisplay
{
public:
    static constexpr int READY_WAIT = 10000; // milliseconds for Xvfb to report its display

    // False with a reason in *error.
    bool start(QString* error);
    void stop();
    // ":N", empty before start.
    QString name() const { return m_name; }
    // The environment of a program on this display, with its own runtime directory.
    QProcessEnvironment environment(const QString& runtimeDirectory = {}) const;

private:
    ChildProcess m_xvfb;
    QString m_name;
};
