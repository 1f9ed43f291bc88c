/*
 * Takes the nice value of the code's class digit and shifts it by the level digit's distance from
 * level 2.
 */
#include "runner/nice_priority.h"

#include <algorithm>
#include <array>

namespace k5::runner {

namespace {

constexpr std::array<int, 6> kClassNice = {15, 8, 0, -5, -10, -15};
constexpr int kNormalLevel = 2;
constexpr int kMostFavourable = -20;
constexpr int kLeastFavourable = 19;

}  // namespace

int NiceForCpuPriority(int32_t code) {
  if (code < 0 || code >= static_cast<int32_t>(kClassNice.size()) * 10) {
    return 0;
  }
  const int nice = kClassNice[static_cast<size_t>(code / 10)] + kNormalLevel - code % 10;
  // Code 59 gives -15 + 2 - 9 = -22, which is raised to -20.
  return std::clamp(nice, kMostFavourable, kLeastFavourable);
}

}  // namespace k5::runner
