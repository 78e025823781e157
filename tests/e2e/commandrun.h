#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One short helper program a desktop test runs (xdotool, xprop, xwininfo, import) and what came
// of it.
struct CommandRun
{
    bool finished = false;  // it ended within the wait; one that did not was killed
    bool succeeded = false; // it ended normally with exit code 0
    QString output;         // its standard output
    QString errors;         // its standard error
};

// Runs program with arguments in environment and waits up to timeout milliseconds.
CommandRun RunCommand(const QProcessEnvironment& environment, const QString& program,
                      const QStringList& arguments, int timeout);
