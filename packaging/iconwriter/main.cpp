// quillon_iconwriter: writes the programs' window icons into a hicolor icon theme tree (PNG at
// the theme's sizes and a scalable SVG) for the desktop entries.
#include "programicons.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSvgGenerator>
#include <cstdio>

namespace {
constexpr int PNG_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256}; // pixels
constexpr int SVG_SIZE = 48; // pixels, the SVG's nominal size (the drawing grid)
constexpr int USAGE_ERROR = 2;
constexpr int WRITE_ERROR = 1;

bool MakeDirectory(const QString& path)
{
    if (QDir().mkpath(path))
        return true;
    std::fprintf(stderr, "quillon_iconwriter: cannot make %s\n", qPrintable(path));
    return false;
}

bool WriteSvg(Program program, const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(SVG_SIZE, SVG_SIZE));
    svg.setViewBox(QRect(0, 0, SVG_SIZE, SVG_SIZE));
    svg.setTitle(QStringLiteral("Quillon"));
    PaintWindowIcon(program, svg, SVG_SIZE);
    return QFileInfo(path).size() > 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: quillon_iconwriter HICOLOR_DIRECTORY\n", stderr);
        return USAGE_ERROR;
    }
    const QDir theme(arguments[1]);
    const std::pair<Program, QString> icons[] = {
        {Program::Server, QStringLiteral("quillon-server")},
        {Program::Terminal, QStringLiteral("quillon-terminal")},
    };
    for (const auto& [program, name] : icons) {
        for (const int size : PNG_SIZES) {
            const QString dir = theme.filePath(QStringLiteral("%1x%1/apps").arg(size));
            if (!MakeDirectory(dir))
                return WRITE_ERROR;
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            PaintWindowIcon(program, image, size);
            const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
            if (!image.save(path)) {
                std::fprintf(stderr, "quillon_iconwriter: cannot write %s\n", qPrintable(path));
                return WRITE_ERROR;
            }
        }
        const QString dir = theme.filePath(QStringLiteral("scalable/apps"));
        const QString path = QDir(dir).filePath(name + QStringLiteral(".svg"));
        if (!MakeDirectory(dir) || !WriteSvg(program, path)) {
            std::fprintf(stderr, "quillon_iconwriter: cannot write %s\n", qPrintable(path));
            return WRITE_ERROR;
        }
    }
    return 0;
}
