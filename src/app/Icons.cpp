/*
 * Paints the program's icons on demand. Each public function hands Painted a cache key and a
 * drawing lambda, and Painted wraps them in a TPaintedEngine that draws into a pixmap of whatever
 * size Qt asks for. Drawings work in a square of logical units (32 by default, 16 for the dots,
 * swatch and mark), which the engine scales to the target. Finished pixmaps go to QPixmapCache
 * under a key built from the icon key, size, mode, state and palette, so a repeat request skips
 * the painting. Ink and the palette helpers choose colours that stay readable on the current
 * theme.
 */
#include "app/Icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <utility>

#include "app/Palette.h"

namespace qel::icons {
namespace {

// Keeps the drawing's key, the drawing itself and the side of its logical square; clone copies all
// three, so the drawing must not depend on anything outside its own captures and the palette it is
// handed.
class TPaintedEngine : public QIconEngine {
 public:
  TPaintedEngine(QString key, TDraw draw, int box)
      : FKey(std::move(key)), FDraw(std::move(draw)), FBox(box) {}

  QIconEngine* clone() const override { return new TPaintedEngine(FKey, FDraw, FBox); }
  // This is the engine's type name and is the same for every painted icon; the drawing's own
  // identity is FKey.
  QString key() const override { return QStringLiteral("qel-painted"); }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // An empty size gives a null pixmap before any cache lookup or painting takes place.
    if (size.isEmpty()) return {};
    const QPalette palette = QGuiApplication::palette();
    // The palette's key changes with any of its colours, so a theme switch draws afresh.
    const QString cacheKey = QStringLiteral("qel-icon/%1/%2x%3/%4/%5/%6")
                                 .arg(FKey)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(static_cast<int>(mode))
                                 .arg(static_cast<int>(state))
                                 .arg(palette.cacheKey());
    QPixmap out;
    if (QPixmapCache::find(cacheKey, &out)) return out;
    out = QPixmap(size);
    out.fill(Qt::transparent);
    {
      // The painter lives in its own block so that it has finished with out before the disabled
      // look is generated or the pixmap is cached.
      QPainter p(&out);
      p.setRenderHint(QPainter::Antialiasing);
      // Example: a 48x32 request gives side 32 and a shift of 8 to the right, so the drawing is
      // centred; with box 32 the scale is 1, and a 64x64 request scales by 2.
      const qreal side = std::min(size.width(), size.height());
      p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
      p.scale(side / FBox, side / FBox);
      FDraw(p, palette);
    }
    // The disabled look needs a QStyle, which exists only under a QApplication. Under a plain core
    // or GUI application the normal drawing is returned for Disabled too.
    if (mode == QIcon::Disabled && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QStyleOption option;
      option.palette = palette;
      out = QApplication::style()->generatedIconPixmap(QIcon::Disabled, out, &option);
    }
    // Mode and state are part of the key, so the normal and disabled pictures of one size are
    // cached side by side.
    QPixmapCache::insert(cacheKey, out);
    return out;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The pixmap is asked for in device pixels and then tagged with the ratio, so drawPixmap fits
    // it back into rect sharply. Example: a 16x16 rect at ratio 2 is drawn from a 32x32 pixmap.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, drawn);
  }

 private:
  // This key is part of the cache key, so two icons that share a key also share their cached
  // pixmaps.
  QString FKey;
  TDraw FDraw;
  int FBox;
};

// Ink for a neutral glyph on the tool bars: the wanted shade when it shows on the palette's window colour,
// else one that does.
QColor Ink(const QPalette& palette, const QColor& wanted) {
  return ReadableTextOn(palette.color(QPalette::Window), wanted, kGlyphContrast);
}

// Traces 16 points, one every pi/8 radians, alternating between radius for a tooth tip and
// 0.72*radius for a root, then adds a hole of 0.3*radius. The odd-even fill leaves that hole
// empty. Example: radius 14 puts tips at 14 and roots at about 10.1.
void DrawGear(QPainter& p, QPointF centre, double radius, const QColor& color, const QColor& edge) {
  QPainterPath path;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const double a = i * M_PI / teeth;
    const double r = (i % 2 == 0) ? radius : radius * 0.72;
    const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  path.addEllipse(centre, radius * 0.3, radius * 0.3);
  path.setFillRule(Qt::OddEvenFill);
  p.setPen(QPen(edge, 1));
  p.setBrush(color);
  p.drawPath(path);
}

}  // namespace

QIcon Painted(const QString& key, TDraw draw, int box) {
  // A box of zero or less falls back to 32, so the scale in pixmap never divides by zero.
  return QIcon(new TPaintedEngine(key, std::move(draw), box > 0 ? box : 32));
}

QIcon GreenPlus() {
  return Painted(QStringLiteral("green-plus"), [](QPainter& p, const QPalette&) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    p.drawRoundedRect(12, 3, 8, 26, 2, 2);
    p.drawRoundedRect(3, 12, 26, 8, 2, 2);
  });
}

QIcon OrangeCross() {
  return Painted(QStringLiteral("orange-cross"), [](QPainter& p, const QPalette&) {
    p.setPen(QPen(QColor(240, 130, 20), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(7, 7, 25, 25);
    p.drawLine(25, 7, 7, 25);
  });
}

QIcon Gear() {
  return Painted(QStringLiteral("gear"), [](QPainter& p, const QPalette& palette) {
    const QColor steel(120, 130, 150);
    // Centred at 16,16 with radius 14, the gear fills the 32-unit box, leaving 2 units at each
    // side.
    DrawGear(p, {16, 16}, 14, steel, Ink(palette, steel.darker(150)));
  });
}

QIcon PageWithGear() {
  return Painted(QStringLiteral("page-with-gear"), [](QPainter& p, const QPalette& palette) {
    const QColor steel(120, 130, 150);
    p.setPen(QPen(Ink(palette, Qt::darkGray), 1));
    p.setBrush(palette.color(QPalette::Base));
    p.drawRect(4, 2, 20, 27);
    // A smaller gear sits over the page's lower-right corner, drawn after the page so it covers
    // it.
    DrawGear(p, {21, 21}, 9, steel, Ink(palette, steel.darker(150)));
  });
}

QIcon NoEntry() {
  return Painted(QStringLiteral("no-entry"), [](QPainter& p, const QPalette&) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(2, 2, 28, 28);
    p.setBrush(Qt::white);
    p.drawRect(7, 13, 18, 6);
  });
}

QIcon Monitor() {
  return Painted(QStringLiteral("monitor"), [](QPainter& p, const QPalette& palette) {
    // One readable frame colour serves both the screen outline and the filled stand below it.
    const QColor frame = Ink(palette, QColor(60, 60, 60));
    p.setPen(QPen(frame, 2));
    p.setBrush(QColor(90, 150, 220));
    p.drawRect(3, 4, 26, 18);
    p.setBrush(frame);
    p.drawRect(13, 23, 6, 3);
    p.drawRect(8, 27, 16, 2);
  });
}

QIcon Stop() {
  return Painted(QStringLiteral("stop"), [](QPainter& p, const QPalette& palette) {
    p.setPen(Qt::NoPen);
    // Uses WindowText directly with no contrast check, so the square always matches the theme's
    // text colour.
    p.setBrush(palette.color(QPalette::WindowText));
    p.drawRoundedRect(QRectF(7, 7, 18, 18), 2, 2);
  });
}

QIcon Start() {
  return Painted(QStringLiteral("start"), [](QPainter& p, const QPalette& palette) {
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::WindowText));
    p.drawPolygon(QPolygonF({QPointF(9, 5), QPointF(27, 16), QPointF(9, 27)}));
  });
}

QIcon Server() {
  return Painted(QStringLiteral("server"), [](QPainter& p, const QPalette& palette) {
    // A rack unit with two slots and a lamp, over a network line.
    const QColor ink = Ink(palette, QColor(70, 80, 95));
    p.setPen(QPen(ink, 1.5));
    p.setBrush(QColor(170, 185, 205));
    p.drawRoundedRect(QRectF(4, 5, 24, 17), 2, 2);
    p.drawLine(QPointF(7, 11), QPointF(20, 11));
    p.drawLine(QPointF(7, 16), QPointF(20, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(QPointF(24, 13.5), 1.8, 1.8);
    p.setPen(QPen(ink, 2));
    p.drawLine(QPointF(16, 22), QPointF(16, 27));
    p.drawLine(QPointF(6, 27.5), QPointF(26, 27.5));
  });
}

QIcon Node() {
  return Painted(QStringLiteral("node"), [](QPainter& p, const QPalette& palette) {
    // A database drum.
    const QColor ink = Ink(palette, QColor(60, 80, 110));
    const QColor fill(110, 160, 215);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(fill);
    QPainterPath body;
    body.moveTo(6, 8);
    body.lineTo(6, 24);
    // Starting at 180 degrees and sweeping 180 counter-clockwise, the arc runs from the left wall
    // through the bottom to the right wall, closing the drum's underside.
    body.arcTo(QRectF(6, 20, 20, 8), 180, 180);
    body.lineTo(26, 8);
    p.drawPath(body);
    p.drawEllipse(QRectF(6, 4, 20, 8));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree, so this draws the same lower half-ellipse as a seam 8
    // units above the bottom.
    p.drawArc(QRectF(6, 12, 20, 8), 180 * 16, 180 * 16);
  });
}

QIcon NotFoundCross() {
  return Painted(QStringLiteral("not-found-cross"), [](QPainter& p, const QPalette& palette) {
    // Tests against Base, the colour behind item views, where Ink tests against Window.
    const QColor ink = ReadableTextOn(palette.color(QPalette::Base), QColor(200, 40, 40), kGlyphContrast);
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 9), QPointF(23, 23));
    p.drawLine(QPointF(23, 9), QPointF(9, 23));
  });
}

QIcon StatusDot(const QColor& colour, bool filled, bool half) {
  // The colour, filled and half flags are all in the key, so each combination gets its own cache
  // entries. An invalid colour is keyed "neutral", and its palette-chosen fill still changes with
  // the theme through the palette's part of the cache key.
  const QString key = QStringLiteral("status-dot/%1/%2/%3")
                          .arg(colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("neutral"))
                          .arg(filled)
                          .arg(half);
  return Painted(
      key,
      [colour, filled, half](QPainter& p, const QPalette& palette) {
        const QColor fill =
            colour.isValid() ? colour : QuietTextOn(palette.color(QPalette::Base), kGlyphContrast);
        const QColor edge = ReadableTextOn(palette.color(QPalette::Base), fill.darker(130), kGlyphContrast);
        // The 11-unit dot starts at 2.5, so its 1.2-unit pen stays within the 16-unit box (13.5 +
        // 0.6 = 14.1).
        const QRectF dot(2.5, 2.5, 11, 11);
        p.setPen(QPen(edge, 1.2));
        p.setBrush(filled ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawEllipse(dot);
        if (half) {
          p.setPen(Qt::NoPen);
          p.setBrush(fill);
          // The pie starts at 12 o'clock and sweeps 180 degrees counter-clockwise, so it fills the
          // left half of the ring.
          p.drawPie(dot, 90 * 16, 180 * 16);
        }
      },
      16);
}

QIcon Swatch(const QColor& colour) {
  const QString key = QStringLiteral("swatch/%1")
                          .arg(colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("none"));
  return Painted(
      key,
      [colour](QPainter& p, const QPalette& palette) {
        // The colour itself is the user's; only the frame of "no colour" is the palette's.
        const QColor frame = colour.isValid() ? colour.darker(140)
                                              : QuietTextOn(palette.color(QPalette::Button), kGlyphContrast);
        p.setPen(QPen(frame, 1));
        p.setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
        const QRectF box(1.5, 1.5, 13, 13);
        p.drawRect(box);
        // The diagonal from bottom-left to top-right crosses out the empty box.
        if (!colour.isValid()) p.drawLine(box.bottomLeft(), box.topRight());
      },
      16);
}

QIcon ChangedMark() {
  return Painted(
      QStringLiteral("changed-mark"),
      [](QPainter& p, const QPalette& palette) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.color(QPalette::Highlight));
        // An 8-unit dot centred in the 16-unit box.
        p.drawEllipse(QRectF(4, 4, 8, 8));
      },
      16);
}

}  // namespace qel::icons
