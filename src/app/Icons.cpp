#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace qel::icons {
namespace {

QIcon Paint(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return QIcon(pixmap);
}

void DrawGear(QPainter& p, QPointF centre, double radius, const QColor& color) {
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
  p.setPen(QPen(color.darker(150), 1));
  p.setBrush(color);
  p.drawPath(path);
}

}  // namespace

QIcon GreenPlus() {
  return Paint([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    p.drawRoundedRect(12, 3, 8, 26, 2, 2);
    p.drawRoundedRect(3, 12, 26, 8, 2, 2);
  });
}

QIcon OrangeCross() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(QColor(240, 130, 20), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(7, 7, 25, 25);
    p.drawLine(25, 7, 7, 25);
  });
}

QIcon Gear() {
  return Paint([](QPainter& p) { DrawGear(p, {16, 16}, 14, QColor(120, 130, 150)); });
}

QIcon PageWithGear() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(4, 2, 20, 27);
    DrawGear(p, {21, 21}, 9, QColor(120, 130, 150));
  });
}

QIcon NoEntry() {
  return Paint([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(2, 2, 28, 28);
    p.setBrush(Qt::white);
    p.drawRect(7, 13, 18, 6);
  });
}

QIcon Monitor() {
  return Paint([](QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(90, 150, 220));
    p.drawRect(3, 4, 26, 18);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(13, 23, 6, 3);
    p.drawRect(8, 27, 16, 2);
  });
}

}  // namespace qel::icons
