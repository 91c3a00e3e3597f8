#include "app/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace qel {

QSize FitToScreen(const QWidget* widget, QSize wanted) {
  const QScreen* screen =
      widget != nullptr && widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return wanted;
  const QRect area = screen->availableGeometry();
  // The frame is the window manager's and not known before the first show; the style's title bar and a
  // border on each side are a fair guess of it.
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  const int border = 4;
  const int title = style != nullptr ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
  return {std::min(wanted.width(), area.width() - 2 * border),
          std::min(wanted.height(), area.height() - title - 2 * border)};
}

QRect FitInArea(QRect wanted, QSize minimum, const QRect& area) {
  wanted.setWidth(std::max(wanted.width(), std::min(minimum.width(), area.width())));
  wanted.setHeight(std::max(wanted.height(), std::min(minimum.height(), area.height())));
  wanted.setWidth(std::min(wanted.width(), area.width()));
  wanted.setHeight(std::min(wanted.height(), area.height()));
  if (wanted.right() > area.right()) wanted.moveRight(area.right());
  if (wanted.bottom() > area.bottom()) wanted.moveBottom(area.bottom());
  if (wanted.left() < area.left()) wanted.moveLeft(area.left());
  if (wanted.top() < area.top()) wanted.moveTop(area.top());
  return wanted;
}

}  // namespace qel
