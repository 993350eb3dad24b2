// Nanoseconds per port write for the same 16-driver register write: written bare from a
// precomputed sequence, shifted by the serial link, and shifted into the simulated chain.
// The closing lines of the output count the FTDI port's USB round trips, also with a
// capture in front (ftdi_bench.cpp), compare the link and the simulated chain to the bare
// writes, and a kldctl script to the same writes made by the link (kldctl_bench.cpp).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bench/ftdi_bench.h"
#include "bench/port_writes.h"
#include "bench/results_bench.h"
#include "bench/script_writes.h"
#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "protocol/wire.h"
#include "serial_link/serial_link.h"
#include "tests/support/recording_port.h"

namespace kld {
namespace {

// One register write on the scripts' chain.
constexpr int kPortWritesPerRegister = 32 * kDrivers + 3;
constexpr std::uint8_t kAddress = wire::reg::kDigit0;
constexpr std::uint8_t kData = 0x3F;

// A port that only keeps the last byte written to it.
class StoringPort final : public PortIo {
public:
    void Write(std::uint8_t value) override { value_ = value; }
    std::uint8_t Read() override { return value_; }

private:
    std::uint8_t value_ = 0;
};

std::vector<std::uint8_t> FrameValues() {
    RecordingPort recorder;
    SteadyTickCounter ticks;
    SerialLink link{recorder, ticks};
    link.SetDrivers(kDrivers);
    link.WriteRegister(kAddress, kData);
    return recorder.WrittenValues();
}

void BM_BareWrites(benchmark::State& state) {
    const std::vector<std::uint8_t> values = FrameValues();
    if (values.size() != kPortWritesPerRegister) {
        state.SkipWithError("the link no longer writes 32 N + 3 values per register");
        return;
    }
    StoringPort storing;
    PortIo* port = &storing;
    // Hides the port's type, so every write stays a virtual call as in the link.
    benchmark::DoNotOptimize(port);
    for (auto _ : state) {
        for (const std::uint8_t value : values) {
            port->Write(value);
        }
        benchmark::ClobberMemory();
    }
    SetWriteCounter(state, kPortWritesPerRegister);
}

void RunLinkWrites(benchmark::State& state, PortIo& port) {
    SteadyTickCounter ticks;
    SerialLink link{port, ticks};
    link.SetDrivers(kDrivers);
    for (auto _ : state) {
        link.WriteRegister(kAddress, kData);
        benchmark::ClobberMemory();
    }
    SetWriteCounter(state, kPortWritesPerRegister);
}

void BM_LinkWrites(benchmark::State& state) {
    StoringPort port;
    RunLinkWrites(state, port);
}

void BM_SimulatedChainWrites(benchmark::State& state) {
    sim::DriverChain chain{kDrivers};
    sim::SimulatedPort port{chain};
    RunLinkWrites(state, port);
    benchmark::DoNotOptimize(chain.LatchCount());
}

BENCHMARK(BM_BareWrites)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);
BENCHMARK(BM_LinkWrites)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);
BENCHMARK(BM_SimulatedChainWrites)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);

// Shows the aggregates, without colour codes so that the output reads the same in a log,
// and keeps each benchmark's fastest time per port write.
class FastestRunReporter final : public benchmark::ConsoleReporter {
public:
    FastestRunReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
            } else if (!run.error_occurred && run.iterations > 0) {
                const double nsPerWrite = run.counters.at("per_write").value * 1e9;
                auto [entry, added] = fastest_.try_emplace(run.run_name.function_name, nsPerWrite);
                if (!added) {
                    entry->second = std::min(entry->second, nsPerWrite);
                }
            }
        }
        ConsoleReporter::ReportRuns(aggregates);
    }

    void PrintFastest() const {
        for (const auto& [name, nsPerWrite] : fastest_) {
            std::printf("%s: fastest %.2f ns per port write\n", name.c_str(), nsPerWrite);
        }
    }

    // The ratio of two benchmarks' fastest times; NaN when either did not run.
    double Ratio(const std::string& over, const std::string& under) const {
        const auto a = fastest_.find(over);
        const auto b = fastest_.find(under);
        if (a == fastest_.end() || b == fastest_.end() || b->second <= 0) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return a->second / b->second;
    }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace
}  // namespace kld

int main(int argc, char** argv) {
    // Interleaved repetitions unless the command line says otherwise.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args{argv, argv + argc};
    args.insert(args.begin() + 1, interleave.data());
    int argCount = static_cast<int>(args.size());
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) {
        return 1;
    }
    kld::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintFastest();
    const kld::FtdiRoundTrips ftdi = kld::CountFtdiRoundTrips();
    if (!ftdi.readBackMatches) {
        std::fprintf(stderr, "ftdi: the read-back through the fake chip was wrong; not counted\n");
        return 1;
    }
    std::printf("ftdi transfers per write: %zu\n", ftdi.perWrite);
    std::printf("ftdi round trips per read-back: %zu\n", ftdi.perReadBack);
    if (!ftdi.capturedReadBackMatches) {
        std::fprintf(stderr, "ftdi: the read-back through the capture was wrong; not counted\n");
        return 1;
    }
    std::printf("ftdi round trips per read-back with capture: %zu\n", ftdi.perCapturedReadBack);
    if (!ftdi.chainCheckMatches) {
        std::fprintf(stderr, "ftdi: the chain check through the fake chip was wrong\n");
        return 1;
    }
    std::printf("ftdi round trips per chain check: %zu\n", ftdi.perChainCheck);
    std::printf("stack/bare: %.2f\n", reporter.Ratio("BM_LinkWrites", "BM_BareWrites"));
    std::printf("sim/bare: %.2f\n", reporter.Ratio("BM_SimulatedChainWrites", "BM_BareWrites"));
    std::printf("kldctl/link: %.2f\n", reporter.Ratio("BM_KldctlScript", "BM_LinkScriptWrites"));
    kld::PrintResultsOverhead();
    std::printf("python/kldctl: %.2f\n", reporter.Ratio("BM_PythonLoopWrites", "BM_KldctlScript"));
    return 0;
}
