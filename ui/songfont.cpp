#include "songfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace {
QString songFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& preferred :
             {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
              QStringLiteral("WenQuanYi Micro Hei")}) {
            if (families.contains(preferred))
                return preferred;
        }
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        return chinese.isEmpty() ? QString() : chinese.first();
    }();
    return family;
}
} // namespace

QFont SongFont(qreal points, bool bold)
{
    QFont font = QApplication::font();
    const QString family = songFamily();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
