#pragma once

#include <cstdio>
#include <cstdlib>

namespace k5::fuzz {

// A broken invariant is a finding: libFuzzer keeps the input that made the process abort.
inline void Require(bool condition, const char* invariant) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace k5::fuzz
