// Window sizes bounded by the screen or work area a window opens in, so that a small logical screen (800x500,
// or a large one at 200 %) never pushes a window's buttons past its edge nor squeezes them. UI thread only.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace qel {

// wanted (a client area), shrunk to fit the available area of widget's screen (the primary screen while
// widget has none) with room left for a window frame and title bar. Without any screen, wanted unchanged.
QSize FitToScreen(const QWidget* widget, QSize wanted);

// wanted grown to at least minimum (no larger than area) and then moved into area as far as it sticks out, so
// a child window placed in a small work area keeps its least size and stays in sight.
QRect FitInArea(QRect wanted, QSize minimum, const QRect& area);

}  // namespace qel
