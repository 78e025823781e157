#pragma once

class QLabel;
class QObject;
class QString;
class QWidget;

// Names a status mark (a widget that shows its state by colour or picture alone) with a name
// that holds its current state, so that a screen reader reads what the eye sees. Call again
// whenever the state changes.
void SetAccessibleStatus(QWidget* mark, const QString& name);
// The name a screen reader is given for the object: the accessible name when one is set,
// otherwise the widget's own text, title or buddy label; empty without an accessible interface.
QString AccessibleName(QObject* object);
// Shows text in a state line (a label whose text changes while the operator works elsewhere)
// and tells a screen reader of the change: the line is a status bar to it, its name is its text,
// and every new text raises a name change, as a live region does.
void ShowStatusLine(QLabel* line, const QString& text);
