#pragma once

class QScreen;

namespace k5 {

// The window layout is worked out in twips, 1440 to the logical inch of the screen; widgets
// are placed in pixels.
class Twips final {
 public:
  static constexpr double kPerInch = 1440.0;

  // From the screen's logical dots per inch in each direction.
  Twips(double dotsPerInchX, double dotsPerInchY)
      : perPixelX_(kPerInch / dotsPerInchX), perPixelY_(kPerInch / dotsPerInchY) {}
  // The given screen's, or the primary screen's when none is given.
  static Twips ForScreen(const QScreen* screen = nullptr);

  double PerPixelX() const { return perPixelX_; }
  double PerPixelY() const { return perPixelY_; }

  // To the nearest whole pixel, halves to even.
  int ToPixelsX(double twips) const;
  int ToPixelsY(double twips) const;
  double FromPixelsX(int pixels) const { return pixels * perPixelX_; }
  double FromPixelsY(int pixels) const { return pixels * perPixelY_; }

 private:
  double perPixelX_;
  double perPixelY_;
};

}  // namespace k5
