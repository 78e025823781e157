#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

// The visible labels, buttons, check and option buttons, fields and lists inside window whose
// text is wider than the room their control gives it, as "objectName: text" (or the class for
// an unnamed control); empty when every text shows whole.
QStringList CutTexts(QWidget* window);

// Gives the application a desktop's font, as a platform theme does (for the application and for
// the widget classes a theme may name); restored when the object goes.
class DesktopFont
{
public:
    explicit DesktopFont(qreal points);
    ~DesktopFont();
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont m_original;
};
