#pragma once

#include "version.h"

#include <QString>

// Which of the two programs a shared piece serves; the few differences hang on it.
enum class Program
{
    Terminal,
    Server
};

// The application title: default title of message boxes and the tray tip.
inline QString ApplicationTitle(Program program)
{
    return program == Program::Terminal ? QStringLiteral("Quillon终端")
                                        : QStringLiteral("Quillon服务器");
}

// Where the installed package keeps its documentation: the support link of the hub's entities.
inline const QString SUPPORT_URL = QStringLiteral("file:///usr/share/doc/quillon/README.md");

// The version text, from the project's version in CMake.
inline QString VersionText()
{
    return QString(QUILLON_VERSION);
}
