#pragma once

#include <QFont>

// The windows' Song face (宋体) where it is installed, else an installed Chinese face, so
// that Chinese texts render and digits stay as narrow as the layouts expect.
QFont SongFont(qreal points, bool bold = false);
