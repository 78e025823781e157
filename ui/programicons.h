#pragma once

#include "program.h"
#include "traystate.h"

#include <QIcon>

class QPaintDevice;

// The programs' pictures, drawn at 16, 32 and 48 pixels so that no image files are shipped.
// Idle is red, Running green: the terminal shows a networked PC, the server
// two PCs linked by a dotted line.
QIcon StateIcon(Program program, TrayState state);
// The window's own icon, never shown in the tray.
QIcon WindowIcon(Program program);
// Paints the window's icon over the whole of a square device of side pixels (an image of any
// size or an SVG), for the desktop icons of the package.
void PaintWindowIcon(Program program, QPaintDevice& device, int side);
