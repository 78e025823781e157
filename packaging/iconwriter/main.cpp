// quillon_iconwriter: writes the programs' window icons as PNG files for the desktop entries.
#include "programicons.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

namespace {
constexpr int ICON_SIZE = 48; // pixels, the largest size the icons are drawn at
constexpr int USAGE_ERROR = 2;
constexpr int WRITE_ERROR = 1;
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: quillon_iconwriter OUTPUT_DIRECTORY\n", stderr);
        return USAGE_ERROR;
    }
    const QDir output(arguments[1]);
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "quillon_iconwriter: cannot make %s\n", qPrintable(output.path()));
        return WRITE_ERROR;
    }
    const std::pair<Program, const char*> icons[] = {
        {Program::Server, "quillon-server.png"},
        {Program::Terminal, "quillon-terminal.png"},
    };
    for (const auto& [program, name] : icons) {
        const QString path = output.filePath(QString::fromLatin1(name));
        if (!WindowIcon(program).pixmap(ICON_SIZE).save(path)) {
            std::fprintf(stderr, "quillon_iconwriter: cannot write %s\n", qPrintable(path));
            return WRITE_ERROR;
        }
    }
    return 0;
}
