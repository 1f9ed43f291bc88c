#pragma once

#include <cstdint>

namespace k5::runner {

// The nice value for a CPU priority code (class digit times 10 plus level digit). The class
// gives the nice value at level 2; each level above 2 takes one off it, each level below adds
// one, within the nice range -20 to 19:
//
//   class            level 0  level 2  level 4
//   0 Low                 17       15       13
//   1 BelowNormal         10        8        6
//   2 Normal               2        0       -2
//   3 AboveNormal         -3       -5       -7
//   4 High                -8      -10      -12
//   5 RealTime           -13      -15      -17
//
// A code outside 0 to 59 runs at the normal 0.
int NiceForCpuPriority(int32_t code);

}  // namespace k5::runner
