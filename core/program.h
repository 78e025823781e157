#pragma once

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

// From the project's version in CMake.
constexpr int VERSION_MAJOR = QUILLON_VERSION_MAJOR;
constexpr int VERSION_MINOR = QUILLON_VERSION_MINOR;
constexpr int VERSION_REVISION = QUILLON_VERSION_PATCH;
inline QString VersionText()
{
    return QStringLiteral(QUILLON_VERSION);
}
