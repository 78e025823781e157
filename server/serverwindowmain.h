#pragma once

#include "earlycommandline.h"
#include "server/servercommandline.h"

#include <QCoreApplication>
#include <QString>
#include <optional>

// The meeting point of quillon_server and its window module: the program loads the module only
// for the window mode and hands it the command line it has read.

// The name of the program's single-copy lock and lasting log.
inline const QString SERVER_INSTANCE_NAME = QStringLiteral("quillon_server");
inline constexpr const char* SERVER_WINDOW_ENTRY = "QuillonServerWindowMain";

// The window mode: makes the application object, runs the window, returns the exit status.
extern "C" Q_DECL_EXPORT int QuillonServerWindowMain(int& argc, char** argv,
                                                     const ServerCommandLine& line);
using ServerWindowMain = decltype(&QuillonServerWindowMain);

// The settings of the command line and its configuration file, or nothing after the error was
// written; both modes start with it.
inline std::optional<ServerSettings> SettingsOf(const QCoreApplication& app,
                                                const ServerCommandLine& line)
{
    QString error;
    std::optional<ServerSettings> settings = line.settings(app.applicationDirPath(), &error);
    if (!settings)
        EarlyCommandLine::writeError(error);
    return settings;
}
