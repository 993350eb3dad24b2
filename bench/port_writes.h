#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace kld {

// Every benchmark of kld-bench reports its cost per port write, so that the closing ratios
// compare like with like whatever one iteration does.
inline void SetWriteCounter(benchmark::State& state, std::int64_t portWritesPerIteration) {
    const auto writes =
        static_cast<double>(state.iterations()) * static_cast<double>(portWritesPerIteration);
    state.SetItemsProcessed(state.iterations() * portWritesPerIteration);
    state.counters["per_write"] =
        benchmark::Counter(writes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Many short repetitions in random order, each judged by its fastest in CPU time: other
// processes sharing the cores only ever make a run slower, and they come and go while
// the benchmarks run.
inline constexpr int kRepetitions = 12;
inline constexpr double kSecondsPerRepetition = 0.2;

}  // namespace kld
