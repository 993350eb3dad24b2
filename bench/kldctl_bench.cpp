// A kldctl script of 10,000 register writes to a 16-driver simulated chain, run by
// kldctl's entry point (parsing, checking, running and the TAP report; not the process
// start), against the same writes made by the serial link directly. Printed in the
// closing lines as "kldctl/link".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/port_writes.h"
#include "bench/script_writes.h"
#include "chain_sim/driver_chain.h"
#include "cli/kldctl.h"
#include "ports/sim_port.h"
#include "serial_link/serial_link.h"

namespace kld {
namespace {

// One write in the form both benchmarks start from: drivers count from 1, and address is the
// register's number, not the digit's.
struct RegisterWrite {
    int driver;
    std::uint8_t address;
    std::uint8_t data;
};

// Goes round the drivers and the addresses 1 to 8 with changing data, the same list on each call,
// so both benchmarks do the same work. With 16 drivers, i = 17 gives driver 2, address 2 and data
// 75 hex (17 * 37 = 629, cut to its low byte, 117).
std::vector<RegisterWrite> ScriptWrites() {
    std::vector<RegisterWrite> writes;
    for (int i = 0; i < kScriptWrites; ++i) {
        writes.push_back({i % kDrivers + 1, static_cast<std::uint8_t>(1 + i % 8),
                          static_cast<std::uint8_t>(i * 37)});
    }
    return writes;
}

std::string ScriptText(const std::vector<RegisterWrite>& writes) {
    std::string text = "# digits of every driver\n";
    for (const RegisterWrite& write : writes) {
        char line[40];
        // Digit names count from 0 and addresses from 1, hence the minus one: the write for i = 17
        // becomes "write 2 digit1 75". The longest line, such as "write 16 digit7 FF", fits the
        // buffer with room to spare.
        std::snprintf(line, sizeof line, "write %d digit%d %02X\n", write.driver, write.address - 1,
                      static_cast<unsigned>(write.data));
        text += line;
    }
    return text;
}

void BM_KldctlScript(benchmark::State& state) {
    const std::string script = ScriptText(ScriptWrites());
    const std::vector<std::string_view> arguments = {"--port", "sim",    "--lpt", "1", "--drivers",
                                                     "16",     "--fast", "run",   "-"};
    // Script text, arguments and ports are made once, outside the timed loop.
    const std::unique_ptr<ParallelPorts> ports = SystemParallelPorts();
    for (auto _ : state) {
        // A run reads its input up, so each iteration needs a fresh stream over the same text.
        std::istringstream in(script);
        std::ostringstream out;
        std::ostringstream err;
        // A refused script ends the benchmark with kldctl's own message; otherwise a run that
        // stopped early would count as a fast one.
        if (cli::Run(arguments, in, out, err, ports.get(), "KLD5312.ini") != cli::kStatusDone) {
            state.SkipWithError(("kldctl refused the script: " + err.str()).c_str());
            return;
        }
        benchmark::DoNotOptimize(out.str().data());
    }
    SetWriteCounter(state, kPortWritesPerScript);
}

// Chain, port and link are built once and keep their state between iterations, so the loop times
// little more than the writes.
void BM_LinkScriptWrites(benchmark::State& state) {
    const std::vector<RegisterWrite> writes = ScriptWrites();
    sim::DriverChain chain{kDrivers};
    sim::SimulatedPort port{chain};
    SteadyTickCounter ticks;
    SerialLink link{port, ticks};
    link.SetDrivers(kDrivers);
    for (auto _ : state) {
        for (const RegisterWrite& write : writes) {
            // WriteRegister takes no driver, so the link has to be told before each write.
            link.SetCurrentDriver(write.driver);
            link.WriteRegister(write.address, write.data);
        }
        benchmark::DoNotOptimize(chain.LatchCount());
    }
    // The same count as in BM_KldctlScript, which makes the two times per port write comparable.
    SetWriteCounter(state, kPortWritesPerScript);
}

// The closing ratio looks both functions up by name, so renaming one here alone would turn it into
// NaN.
BENCHMARK(BM_KldctlScript)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);
BENCHMARK(BM_LinkScriptWrites)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);

}  // namespace
}  // namespace kld
