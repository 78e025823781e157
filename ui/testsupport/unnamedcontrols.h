#pragma once

#include <QStringList>

class QWidget;

// The visible interactive controls inside window (buttons, fields, lists, log panes and each
// cell of a table) that a screen reader would get without a name (a list: with no name but its
// current text), as "objectName" or "objectName[row,column]" for a cell; empty when every one
// has a name.
QStringList UnnamedControls(QWidget* window);
