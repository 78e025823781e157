#pragma once

#include "childprogram.h"

#include <QProcessEnvironment>
#include <QString>

// An Xvfb server on a display number that Xvfb itself finds free; no window manager. For the
// desktop tests and the benchmark alike: its start reads the number from a raw pipe and runs
// no event loop.
class VirtualDisplay
{
public:
    static constexpr int READY_WAIT = 10000; // milliseconds for Xvfb to report its display

    // False with a reason in *error. logPath: where Xvfb's messages go; empty: a temporary file.
    bool start(QString* error, const QString& logPath = {});
    void stop();
    // ":N", empty before start.
    QString name() const { return m_name; }
    // The environment of a program on this display, with its own runtime directory.
    QProcessEnvironment environment(const QString& runtimeDirectory = {}) const;

private:
    ChildProgram m_xvfb;
    QString m_name;
};
