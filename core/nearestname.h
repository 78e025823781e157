#pragma once

#include <QString>
#include <QStringList>

// The known name closest to a mistyped one (edits counted without regard to letter case), or
// the empty text when none is close enough to be meant: at most a third of its letters differ.
QString NearestName(const QString& name, const QStringList& known);
