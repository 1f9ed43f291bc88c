#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ciphers/random_source.h"

namespace k5::test {

// Hands out the script's numbers in turn, from the start again when used up, each taken
// modulo the range asked for.
class ScriptedRandomSource final : public RandomSource {
 public:
  explicit ScriptedRandomSource(std::vector<uint32_t> script);
  uint32_t Next(uint32_t range) override;

 private:
  std::vector<uint32_t> script_;
  std::size_t next_ = 0;
};

}  // namespace k5::test
