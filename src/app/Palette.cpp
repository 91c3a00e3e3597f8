#include "app/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qel {
namespace {

// sRGB channel to linear light, looked up: text colours are chosen for every cell a grid paints.
const std::array<double, 256>& LinearTable() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> out{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      out[static_cast<size_t>(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return out;
  }();
  return table;
}

QColor Mix(const QColor& from, const QColor& to, double t) {
  const auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                channel(from.blue(), to.blue()));
}

// Black and white reach at least sqrt(21) against any colour; the better of the two is the fallback.
QColor Extreme(const QColor& background) {
  return ContrastRatio(background, Qt::white) >= ContrastRatio(background, Qt::black) ? QColor(Qt::white)
                                                                                      : QColor(Qt::black);
}

// The most a tinted row over a dark base may light up: light text keeps well above 4.5 on it.
constexpr double kDarkRowLuminance = 0.1;

}  // namespace

double RelativeLuminance(const QColor& colour) {
  if (!colour.isValid()) return 0.0;
  const QColor rgb = colour.toRgb();
  const auto& linear = LinearTable();
  return 0.2126 * linear[static_cast<size_t>(rgb.red())] + 0.7152 * linear[static_cast<size_t>(rgb.green())] +
         0.0722 * linear[static_cast<size_t>(rgb.blue())];
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QColor& colour) {
  // Where white and black text contrast alike: below it, white reads better.
  return RelativeLuminance(colour) < 0.179;
}

QColor TintOver(const QColor& base, const QColor& tint) {
  const QColor under = base.isValid() ? base.toRgb() : QColor(Qt::white);
  if (!tint.isValid()) return under;
  const QColor over = tint.toRgb();
  const bool dark = IsDark(under);
  if (dark && IsDark(over)) return over;
  // tint = white washed with a pure colour at opacity a, the least opacity that explains it; the same wash
  // is laid over base instead of white.
  const int most = 255 - std::min({over.red(), over.green(), over.blue()});
  if (most == 0) return under;  // white: no wash at all
  const double opacity = most / 255.0;
  const auto pure = [opacity](int t) { return 255.0 - (255 - t) / opacity; };
  const auto wash = [&](double a) {
    const auto channel = [a](double c, int b) {
      return std::clamp(static_cast<int>(std::lround(b + (c - b) * a)), 0, 255);
    };
    return QColor(channel(pure(over.red()), under.red()), channel(pure(over.green()), under.green()),
                  channel(pure(over.blue()), under.blue()));
  };
  QColor out = wash(opacity);
  // On a dark base a strong wash (a saturated or mid-tone colour) would lift the row out of the dark and
  // away from the palette's light text: the wash is thinned until the row stays dark.
  if (dark && RelativeLuminance(out) > kDarkRowLuminance) {
    double low = 0.0;
    double high = opacity;
    for (int i = 0; i < 16; ++i) {
      const double mid = (low + high) / 2;
      (RelativeLuminance(wash(mid)) > kDarkRowLuminance ? high : low) = mid;
    }
    out = wash(low);
  }
  return out;
}

QColor ReadableTextOn(const QColor& background, const QColor& preferred, double minRatio) {
  const QColor back = background.isValid() ? background.toRgb() : QColor(Qt::white);
  const QColor extreme = Extreme(back);
  if (!preferred.isValid()) return extreme;
  const QColor start = preferred.toRgb();
  if (ContrastRatio(back, start) >= minRatio) return start;
  // Contrast does not grow steadily along the way when preferred starts on the far side of background, so
  // the steps are tried in order; the extreme itself always passes.
  constexpr int kSteps = 32;
  for (int i = 1; i < kSteps; ++i) {
    const QColor moved = Mix(start, extreme, static_cast<double>(i) / kSteps);
    if (ContrastRatio(back, moved) >= minRatio) return moved;
  }
  return extreme;
}

QColor QuietTextOn(const QColor& background, double minRatio) {
  const QColor back = background.isValid() ? background.toRgb() : QColor(Qt::white);
  const QColor text = Extreme(back);
  // No further than half way: past that, context reads as missing rather than quiet.
  QColor quiet = text;
  constexpr int kSteps = 16;
  for (int i = 1; i <= kSteps / 2; ++i) {
    const QColor faded = Mix(text, back, static_cast<double>(i) / kSteps);
    if (ContrastRatio(back, faded) < minRatio) break;
    quiet = faded;
  }
  return quiet;
}

}  // namespace qel
