#pragma once

#include "freeloopbackport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// What the tests that start a built program share: a directory of its own for its runtime and
// state, an environment without a display or the journal, a free loopback port, and the wait
// until the program listens on it.

// A temporary directory only its owner may enter, as XDG_RUNTIME_DIR must be.
class PrivateDirectory : public QTemporaryDir
{
public:
    PrivateDirectory();
};

// This process's environment for a program that keeps its runtime and state in directory: no
// display, unless platform names a Qt platform for it, and no journal, so that its standard
// error holds plain lines.
QProcessEnvironment ProgramEnvironment(const QString& directory, const QString& platform = {});

// Waits until a connection to the loopback port is accepted, or until stop() holds; true then,
// false after timeout milliseconds.
bool WaitUntilListening(quint16 port, int timeout, const std::function<bool()>& stop = {});

// Sends SIGHUP to program and waits until line shows on its standard error after what log
// already holds; every byte read is added to log. False when the signal could not be sent or
// the line did not come within timeout milliseconds.
bool HangUpAndWaitFor(QProcess& program, QByteArray& log, const QByteArray& line, int timeout);
