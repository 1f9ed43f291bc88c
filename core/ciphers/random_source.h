#pragma once

#include <cstdint>
#include <random>

namespace k5 {

// The server's one source of randomness, owned by the server and handed to whatever needs
// it; tests put a scripted source in its place.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform whole number from 0 to range - 1; a range of 0 gives 0.
  virtual uint32_t Next(uint32_t range) = 0;
};

// Seeded once at construction. Reseeding from the clock on every draw would repeat the same
// characters for calls within one clock tick.
class SeededRandomSource final : public RandomSource {
 public:
  SeededRandomSource();
  // A copy would repeat the original's numbers.
  SeededRandomSource(const SeededRandomSource&) = delete;
  SeededRandomSource& operator=(const SeededRandomSource&) = delete;

  uint32_t Next(uint32_t range) override;

 private:
  std::mt19937 engine_;
};

}  // namespace k5
