// Colours derived from the desktop's palette, so that fixed light colours (the grid's row colours, marks and
// diff colours) stay readable under a dark palette. Pure functions; any thread.
#pragma once

#include <QColor>

namespace qel {

// The WCAG minimum contrast ratio for body text; 3 is the minimum for glyphs and icons.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kGlyphContrast = 3.0;

// The WCAG relative luminance of colour, 0 (black) to 1 (white); an invalid colour counts as black.
double RelativeLuminance(const QColor& colour);
// The WCAG contrast ratio of two colours, 1 (equal) to 21 (black on white); symmetric.
double ContrastRatio(const QColor& a, const QColor& b);
// True for a base or window colour that wants light text (a dark palette).
bool IsDark(const QColor& colour);

// tint (a colour chosen for rows on white) laid over base as the same wash: on white it is tint exactly, on a
// dark base a dark colour of the same hue (a strong wash thinned so that the row stays dark). A tint that is
// itself dark is taken as it stands on a dark base (a system colour already of that palette). An invalid
// tint gives base; an invalid base counts as white.
QColor TintOver(const QColor& base, const QColor& tint);
// The text colour for background: preferred (the palette's text) when it reaches minRatio, else preferred
// moved toward black or white, whichever contrasts more, just far enough to reach it (black or white when
// preferred is invalid). Any minRatio up to 4.5 is always reached; never fails.
QColor ReadableTextOn(const QColor& background, const QColor& preferred = {},
                      double minRatio = kTextContrast);
// A secondary text colour for background (context the eye should pass over): the readable text colour
// faded toward background as far as it keeps minRatio.
QColor QuietTextOn(const QColor& background, double minRatio = kTextContrast);

}  // namespace qel
