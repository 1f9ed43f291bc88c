/*
 * Registers one benchmark per queue size and runs those that the command line selects.
 */
#include "bench/support/benchmark_runs.h"

namespace k5::bench {

void RegisterPerQueueSize(const std::string& name, std::initializer_list<int32_t> sizes,
                          const std::function<void(benchmark::State&, int32_t)>& run) {
  for (const int32_t tasks : sizes) {
    // The lambda copies run and tasks because it is called only after this function has returned.
    benchmark::RegisterBenchmark(("BM_" + name + "/" + std::to_string(tasks)).c_str(),
                                 [run, tasks](benchmark::State& state) { run(state, tasks); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

int RunChosenBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An argument that the library does not know ends the program with 1 before anything is
  // measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace k5::bench
