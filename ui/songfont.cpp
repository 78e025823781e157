#include "songfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <fontconfig/fontconfig.h>
#include <optional>

namespace {
constexpr int WINDOW_FONT_PIXELS = 12; // 9 points at 96 dots per inch
std::optional<QString>& FamilyOverride()
{
    static std::optional<QString> family;
    return family;
}

QString ChooseFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const QString& preferred :
         {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")}) {
        if (families.contains(preferred))
            return preferred;
    }
    // Not the list's first Chinese family: that is the Hong Kong face where Noto CJK is installed.
    const QString matched = FontconfigFamilyFor("zh-cn");
    if (!matched.isEmpty())
        return matched;
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QString() : chinese.first();
}
} // namespace

QString FontconfigFamilyFor(const char* language)
{
    if (!FcInit())
        return QString();
    const auto* lang = reinterpret_cast<const FcChar8*>(language);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, lang);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse keeps fonts that add no new characters in the list, so the loop sees all candidates,
    // closest match first.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    QString found;
    const QStringList known = QFontDatabase::families();
    for (int i = 0; sorted && i < sorted->nfont && found.isEmpty(); ++i) {
        FcPattern* face = sorted->fonts[i];
        FcLangSet* languages = nullptr;
        // Only FcLangEqual passes: a face that covers the language for another territory is
        // skipped.
        if (FcPatternGetLangSet(face, FC_LANG, 0, &languages) != FcResultMatch ||
            FcLangSetHasLang(languages, lang) != FcLangEqual)
            continue;
        // A face has its family under several names (English, Chinese): take one Qt lists.
        FcChar8* name = nullptr;
        for (int n = 0;
             found.isEmpty() && FcPatternGetString(face, FC_FAMILY, n, &name) == FcResultMatch;
             ++n) {
            const QString family = QString::fromUtf8(reinterpret_cast<const char*>(name));
            if (known.contains(family))
                found = family;
        }
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return found;
}

QString SongFamily()
{
    if (!FamilyOverride())
        FamilyOverride() = ChooseFamily();
    return *FamilyOverride();
}

void SetSongFamily(const QString& family)
{
    FamilyOverride() = family;
}

QFont SongFont(qreal points, bool bold)
{
    QFont font = QApplication::font();
    const QString family = SongFamily();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont WindowFont()
{
    QFont font = QApplication::font();
    // The face the desktop's family stands for ("Sans Serif" is none): a family list skips a
    // name it does not know.
    const QString desktop = QFontInfo(font).family();
    const QString family = SongFamily();
    // With the desktop's family first, Latin text keeps its look and the Song family serves the
    // characters the first one lacks; if both are the same, the application font's family stays as
    // it is.
    if (!family.isEmpty() && family != desktop)
        font.setFamilies({desktop, family});
    font.setPixelSize(WINDOW_FONT_PIXELS);
    return font;
}
