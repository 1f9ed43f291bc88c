#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace k5::bench {

// Registers "BM_<name>/<size>" for each queue size: one iteration each, whose time the
// benchmark sets itself, in milliseconds, as the benchmarks of the real server measure.
void RegisterPerQueueSize(const std::string& name, std::initializer_list<int32_t> sizes,
                          const std::function<void(benchmark::State&, int32_t)>& run);

// Runs the registered benchmarks that the command line chooses; what main returns.
int RunChosenBenchmarks(int argc, char** argv);

}  // namespace k5::bench
