#pragma once

#include "terminal/terminalcommandline.h"

#include <QString>

// The meeting point of quillon_terminal and its window module: the program loads the module only
// for the window mode and hands it the command line it has read.

// The name of the program's single-copy lock and lasting log.
inline const QString TERMINAL_INSTANCE_NAME = QStringLiteral("quillon_terminal");
inline constexpr const char* TERMINAL_WINDOW_ENTRY = "QuillonTerminalWindowMain";

// The window mode: makes the application object, runs the window, returns the exit status.
extern "C" Q_DECL_EXPORT int QuillonTerminalWindowMain(int& argc, char** argv,
                                                       const TerminalCommandLine& line);
using TerminalWindowMain = decltype(&QuillonTerminalWindowMain);
