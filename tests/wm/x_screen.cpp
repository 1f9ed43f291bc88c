/*
 * Measures the X screen from outside the toolkit's own bookkeeping, by grabbing its pixels and by
 * running X command-line tools and parsing their text. A tool that fails or overruns its ten
 * seconds yields empty text, which matches no pattern, so the window queries turn it into an empty
 * optional. Such a result can therefore mean "not yet", and a caller may poll for it through the
 * waiting loop.
 */
#include "tests/wm/x_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <thread>

#include "tests/support/child_process.h"

namespace k5::test {

namespace {

// What an X tool prints, "" when it failed (no window of that name, say).
QString ToolOutput(const char* program, const std::vector<std::string>& arguments) {
  ChildProcess tool(program, arguments);
  if (tool.WaitFor(std::chrono::seconds(10)) != 0) return {};
  return QString::fromStdString(tool.Output());
}

std::optional<int> Field(const QString& info, const char* label) {
  // The label is escaped and must fill its line up to the colon, so "Width" cannot match inside a
  // longer label. The sign is optional because a window may start left of or above the screen.
  const QRegularExpression pattern(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$")
                                       .arg(QRegularExpression::escape(QString::fromLatin1(label))),
                                   QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = pattern.match(info);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

}  // namespace

bool OnXScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Checked only after a failed look, so a condition that already holds succeeds even with a
    // zero limit.
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Event processing returns early when nothing is pending; without this sleep the loop would
    // spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

QImage GrabScreen() {
  // The fixed format matters to callers comparing images, since QImage equality includes the
  // format.
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
      QImage::Format_RGB32);
}

std::optional<QSize> MinimumSizeHint(const std::string& title) {
  const QString hints = ToolOutput("/usr/bin/xprop", {"-name", title, "WM_NORMAL_HINTS"});
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("program specified minimum size: (\\d+) by (\\d+)"))
          .match(hints);
  if (!match.hasMatch()) return std::nullopt;
  return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

std::optional<QRect> FramedWindow(const std::string& title) {
  const QString client = ToolOutput("/usr/bin/xwininfo", {"-name", title});
  const std::optional<int> left = Field(client, "Absolute upper-left X");
  const std::optional<int> top = Field(client, "Absolute upper-left Y");
  const std::optional<int> width = Field(client, "Width");
  const std::optional<int> height = Field(client, "Height");
  if (!left || !top || !width || !height) return std::nullopt;
  // The window manager tells the sizes of its frame once it has taken the window on:
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom".
  const QString extents = ToolOutput("/usr/bin/xprop", {"-name", title, "_NET_FRAME_EXTENTS"});
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
  if (!match.hasMatch()) return std::nullopt;
  const int frameLeft = match.captured(1).toInt();
  const int frameRight = match.captured(2).toInt();
  const int frameTop = match.captured(3).toInt();
  const int frameBottom = match.captured(4).toInt();
  // A client at (102, 125) of 640 x 480 with extents 2, 2, 25, 2 gives (100, 100) and 644 x 507.
  return QRect(*left - frameLeft, *top - frameTop, *width + frameLeft + frameRight,
               *height + frameTop + frameBottom);
}

}  // namespace k5::test
