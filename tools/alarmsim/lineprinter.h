#pragma once

#include <QString>

// One line of the simulator's report on stdout, flushed at once so a reading script sees it.
void PrintLine(const QString& line);
// The same on stderr, for errors.
void PrintError(const QString& line);
