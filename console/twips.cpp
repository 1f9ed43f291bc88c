#include "console/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/text/number_text.h"

namespace k5 {

Twips Twips::ForScreen(const QScreen* screen) {
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // Without any screen the usual 96 dots per inch stand in.
  if (screen == nullptr) return Twips(96.0, 96.0);
  return Twips(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

int Twips::ToPixelsX(double twips) const { return RoundHalfEven<int>(twips / perPixelX_); }

int Twips::ToPixelsY(double twips) const { return RoundHalfEven<int>(twips / perPixelY_); }

}  // namespace k5
