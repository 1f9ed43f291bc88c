/*
 * Replays a fixed list of numbers as random ones.
 */
#include "tests/support/scripted_random_source.h"

#include <utility>

namespace k5::test {

ScriptedRandomSource::ScriptedRandomSource(std::vector<uint32_t> script)
    : script_(std::move(script)) {}

uint32_t ScriptedRandomSource::Next(uint32_t range) {
  const uint32_t value = script_[next_++ % script_.size()];
  // A range of 0 gives 0 but still uses up a number; 7 with range 5 gives 2.
  return range == 0 ? 0 : value % range;
}

}  // namespace k5::test
