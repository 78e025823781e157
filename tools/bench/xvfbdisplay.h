#pragma once

#include "childprogram.h"

#include <QString>
#include <QTemporaryDir>

// An Xvfb server on a display number that Xvfb itself finds free; no window manager.
class XvfbDisplay
{
public:
    static constexpr int READY_WAIT = 10000; // milliseconds for Xvfb to report its display

    bool start(const QString& logDirectory, QString* error);
    // ":N", empty before start.
    QString name() const { return m_name; }

private:
    ChildProgram m_xvfb;
    QString m_name;
};
