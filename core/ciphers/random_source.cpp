/*
 * Seeds a Mersenne Twister engine from the standard random device and draws bounded whole numbers
 * from it.
 */
#include "core/ciphers/random_source.h"

#include <array>

namespace k5 {

namespace {

std::mt19937 SeededEngine() {
  std::random_device device;
  std::array<std::random_device::result_type, std::mt19937::state_size> words;
  for (auto& word : words) word = device();
  std::seed_seq seed(words.begin(), words.end());
  return std::mt19937(seed);
}

}  // namespace

SeededRandomSource::SeededRandomSource() : engine_(SeededEngine()) {}

uint32_t SeededRandomSource::Next(uint32_t range) {
  // For a range of 0, range - 1 would wrap to the largest uint32_t.
  if (range == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, range - 1)(engine_);
}

}  // namespace k5
