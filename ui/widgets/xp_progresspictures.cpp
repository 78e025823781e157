#include "widgets/xp_progresspictures.h"

#include <QColor>
#include <QPainter>

namespace ProgressPictures {
namespace {
// Mixes a colour towards another; amount 0 keeps it, 1 gives the other.
QColor Mix(const QColor& from, const QColor& to, double amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

// Row shading of a block, top to bottom: positive lightens, negative darkens.
constexpr std::array<double, BLOCK_HEIGHT> PLAIN_SHADE = {0.55, 0.35, 0.15, 0,    0,
                                                          0,    0,    -0.1, -0.2, -0.3};
// Metallic blocks carry a second bright band below the middle.
constexpr std::array<double, BLOCK_HEIGHT> METAL_SHADE = {0.6, 0.2, 0,    0,     0.4,
                                                          0.1, 0,   -0.1, -0.25, -0.4};
constexpr double PICTURE1_LIGHTEN = 0.45;
constexpr double PICTURE0_LIGHTEN = 0.75;

// The blocks are uniform across, so squeezing them keeps their colours.
QImage Block(const QColor& base, const std::array<double, BLOCK_HEIGHT>& shade)
{
    QImage image(BLOCK_WIDTH, BLOCK_HEIGHT, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < BLOCK_HEIGHT; ++y) {
        const double s = shade[y];
        const QColor row = s >= 0 ? Mix(base, Qt::white, s) : Mix(base, Qt::black, -s);
        painter.fillRect(0, y, BLOCK_WIDTH, 1, row);
    }
    return image;
}

Set MakeSet(const QColor& base, bool metallic)
{
    const auto& shade = metallic ? METAL_SHADE : PLAIN_SHADE;
    return {Block(Mix(base, Qt::white, PICTURE0_LIGHTEN), shade),
            Block(Mix(base, Qt::white, PICTURE1_LIGHTEN), shade), Block(base, shade)};
}
} // namespace

Set master()
{
    return MakeSet(QColor(40, 176, 56), false);
}

Set blue()
{
    return MakeSet(QColor(40, 96, 224), false);
}

Set bluemet()
{
    return MakeSet(QColor(70, 100, 140), true);
}

Set goldmet()
{
    return MakeSet(QColor(212, 172, 48), true);
}

Set grmet()
{
    return MakeSet(QColor(118, 146, 118), true);
}

Set greymet()
{
    return MakeSet(QColor(140, 140, 140), true);
}

Set orangemet()
{
    return MakeSet(QColor(252, 172, 60), true);
}

Set redmet()
{
    return MakeSet(QColor(240, 112, 100), true);
}

Set ForLook(int look)
{
    switch (look) {
    case 1:
        return blue();
    case 2:
        return bluemet();
    case 3:
        return goldmet();
    case 4:
        return grmet();
    case 5:
        return greymet();
    case 6:
        return orangemet();
    case 7:
        return redmet();
    default:
        return master();
    }
}

QImage blank()
{
    QImage image(BLOCK_WIDTH, BLOCK_HEIGHT, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage img()
{
    const QColor border(150, 150, 150);
    const QColor soft(205, 205, 205);
    const QColor bevel(228, 228, 228);
    const int right = FRAME_WIDTH - 1, bottom = FRAME_HEIGHT - 1;

    QImage image(FRAME_WIDTH, FRAME_HEIGHT, QImage::Format_RGB32);
    // The interior and the four outermost corner pixels are not drawn again below, so they keep
    // this white.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Outer grey line, one pixel short of each corner.
    painter.fillRect(2, 0, FRAME_WIDTH - 4, 1, border);
    painter.fillRect(2, bottom, FRAME_WIDTH - 4, 1, border);
    painter.fillRect(0, 2, 1, FRAME_HEIGHT - 4, border);
    painter.fillRect(right, 2, 1, FRAME_HEIGHT - 4, border);
    // Inner light bevel.
    painter.fillRect(2, 1, FRAME_WIDTH - 4, 1, bevel);
    painter.fillRect(2, bottom - 1, FRAME_WIDTH - 4, 1, bevel);
    painter.fillRect(1, 2, 1, FRAME_HEIGHT - 4, bevel);
    painter.fillRect(right - 1, 2, 1, FRAME_HEIGHT - 4, bevel);
    // Softened corners: the diagonal pixel grey, its neighbours half-tone.
    for (const QPoint& corner : {QPoint(1, 1), QPoint(right - 1, 1), QPoint(1, bottom - 1),
                                 QPoint(right - 1, bottom - 1)}) {
        painter.fillRect(corner.x(), corner.y(), 1, 1, border);
        // For corner (1, 1) the half-tones go to (0, 1) and (1, 0), while (0, 0) stays white,
        // which makes the frame look rounded.
        const int outerX = corner.x() == 1 ? 0 : right;
        const int outerY = corner.y() == 1 ? 0 : bottom;
        painter.fillRect(outerX, corner.y(), 1, 1, soft);
        painter.fillRect(corner.x(), outerY, 1, 1, soft);
    }
    return image;
}
} // namespace ProgressPictures
