#pragma once

#include <QImage>
#include <QRect>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace k5::test {

// True when the tests run on an X screen (scripts/test's window-manager stage).
bool OnXScreen();

// Waits for the condition, looking again every 20 ms while the events of this process are
// handled; false when the limit passed first.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(30));

// The whole screen as the X server holds it now.
QImage GrabScreen();

// The smallest client size that the window of that exact title lets the window manager give
// it (WM_NORMAL_HINTS); none without such a window or limit.
std::optional<QSize> MinimumSizeHint(const std::string& title);

// The outer rectangle (frame included) of the top-level window of that exact title, as the
// window manager placed it; none while no such window is shown and framed.
std::optional<QRect> FramedWindow(const std::string& title);

}  // namespace k5::test
