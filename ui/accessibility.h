#pragma once

class QObject;
class QString;
class QWidget;

// Names a status mark (a widget that shows its state by colour or picture alone) with its
// subject and its current state, the two texts joined as given, so that a screen reader
// reads what the eye sees. Call again whenever the state changes.
void SetAccessibleStatus(QWidget* mark, const QString& subject, const QString& state);
// The name a screen reader is given for the object: the accessible name when one is set,
// otherwise the widget's own text, title or buddy label; empty without an accessible interface.
QString AccessibleName(QObject* object);
