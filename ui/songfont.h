#pragma once

#include <QFont>
#include <QString>

// The windows' Song face (宋体) where it is installed, else the Simplified Chinese face that
// fontconfig matches for zh-cn, so that Chinese texts render with mainland glyph forms.
QFont SongFont(qreal points, bool bold = false);
// The windows' own font: the desktop's family, then the Song face for Chinese texts, at a size
// fixed in pixels, since the windows' fixed geometry holds their texts at that size only.
QFont WindowFont();
// The family SongFont uses; empty when no Chinese face is installed.
QString SongFamily();
// Makes SongFont use this family from now on (a test that renders with one given face).
void SetSongFamily(const QString& family);
// The face fontconfig matches first for the language (e.g. "zh-cn") among the families Qt
// knows and that cover that language fully; empty when none does.
QString FontconfigFamilyFor(const char* language);
