// The program's own icons, painted at run time at the size and pixel ratio they are shown at (sharp at any
// scale) in colours taken from the application palette when drawn (visible on a dark bar). UI thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QColor;
class QPainter;
class QPalette;

namespace qel::icons {

// Draws an icon into a square of box x box logical units with the palette of the moment.
using TDraw = std::function<void(QPainter& painter, const QPalette& palette)>;
// An icon drawn by draw at whatever size is asked; key names the drawing for the pixmap cache (one key, one
// drawing). The disabled look is the style's. Never fails; an empty size gives a null pixmap.
QIcon Painted(const QString& key, TDraw draw, int box = 32);

QIcon GreenPlus();
QIcon OrangeCross();
QIcon Gear();
QIcon PageWithGear();
QIcon NoEntry();
QIcon Monitor();
// The node window's "Stop" (a square) and "Start" (a triangle), in the palette's window text colour.
QIcon Stop();
QIcon Start();
// The node browser's Common Server and node.
QIcon Server();
QIcon Node();
// The node browser's "not found" entry: a cross that reads on the palette's base colour.
QIcon NotFoundCross();

// A status dot in colour (an outcome's colour is data; an invalid colour is a neutral state in a quiet
// colour that reads on the palette's base): filled, a ring when not filled, a half-filled ring when half.
// Its edge always reads on the palette's base colour.
QIcon StatusDot(const QColor& colour, bool filled, bool half = false);
// A colour chosen by the user as a square; an invalid colour is the crossed-out box of "no colour".
QIcon Swatch(const QColor& colour);
// A small dot in the palette's highlight colour: changed, not yet saved.
QIcon ChangedMark();

}  // namespace qel::icons
