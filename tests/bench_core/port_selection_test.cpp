/*
 * Checks that changing the port base moves the bench's writes between the real port and the
 * simulated chain, through the real port code on a fake library. Each test starts with a base the
 * machine lacks and then selects the one it has. The library's log counts what reached LPT1 and
 * the latch count shows what reached the simulated chain, so a write to the wrong side shows up on
 * both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench_core/bench_session.h"
#include "ports/ieee1284_port.h"
#include "protocol/wire.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_ieee1284.h"

namespace kld {
namespace {

// The bench core on a machine whose only parallel port is LPT1, played by the port
// library's call table, with the port saved as `saved` and then connected.
struct Bench {
    Bench(PortMode choice, std::uint16_t saved)
        : core(Options(choice), BenchMachine{ports.get(), &ticks}) {
        core.Setup().SetPortBase(saved);
        selection = core.Connect();
        // The listener captures `this`, so a Bench must stay where it was built. It reads the
        // selection while the change is being announced and relies on the core having selected
        // again by then.
        core.Setup().AddListener([this] { selection = core.Selection(); });
    }
    static BenchOptions Options(PortMode choice) {
        BenchOptions options;
        options.port.choice = choice;
        return options;
    }
    int WritesReachingLpt1() const {
        int writes = 0;
        // The log is not cleared between writes, so the count is a running total.
        for (const std::string& entry : library.log) {
            writes += entry.starts_with("write 378h") ? 1 : 0;
        }
        return writes;
    }

    testing::FakeLibrary library{{{0x378, "/dev/parport0"}}};
    std::unique_ptr<ParallelPorts> ports = Ieee1284Ports(library);
    testing::FakeTime time;
    testing::SteppingTicks ticks{time};
    BenchSession core;
    PortDecision selection;
};

TEST(FollowTheSelection, AutoDrivesTheRealPortOnceItIsSelectedAndTheChainOtherwise) {
    Bench bench(PortMode::Auto, wire::kLpt2Base);
    EXPECT_TRUE(bench.selection.simulated);
    EXPECT_TRUE(bench.selection.message.empty()) << "no port is the usual case";
    bench.core.Write(wire::reg::kIntensity, 0x05);
    EXPECT_EQ(bench.core.SimulatedChain().LatchCount(), 1u);

    bench.core.Setup().SetPortBase(wire::kLpt1Base);
    EXPECT_FALSE(bench.selection.simulated);
    bench.core.Write(wire::reg::kIntensity, 0x06);
    // One frame to one driver: 16 bits at two values each, plus three. The total must still be 35
    // after the return to the simulated chain.
    EXPECT_EQ(bench.WritesReachingLpt1(), 35);
    EXPECT_EQ(bench.core.SimulatedChain().LatchCount(), 1u);

    bench.core.Setup().SetPortBase(wire::kLpt2Base);
    EXPECT_TRUE(bench.selection.simulated);
    bench.core.Write(wire::reg::kIntensity, 0x07);
    EXPECT_EQ(bench.core.SimulatedChain().LatchCount(), 2u);
    EXPECT_EQ(bench.core.SimulatedChain().driver(1).Registers().intensity, 0x07);
    EXPECT_EQ(bench.WritesReachingLpt1(), 35);
}

TEST(FollowTheSelection, LptReportsAMissingPortAtTheWriteAndWritesOnceAPresentOneIsSelected) {
    Bench bench(PortMode::Lpt, wire::kLpt2Base);
    EXPECT_FALSE(bench.selection.simulated);
    // Said at the start, with the ports the system has.
    EXPECT_NE(bench.selection.message.find("378h"), std::string::npos) << bench.selection.message;
    // A try block rather than EXPECT_THROW, because the message must name the selected port, 278h,
    // and not the one the machine has.
    try {
        bench.core.Write(wire::reg::kIntensity, 0x05);
        ADD_FAILURE() << "the write to a missing port went through";
    } catch (const PortError& error) {
        EXPECT_NE(std::string(error.what()).find("278h"), std::string::npos) << error.what();
    }
    EXPECT_EQ(bench.core.SimulatedChain().LatchCount(), 0u) << "never the simulated chain";

    bench.core.Setup().SetPortBase(wire::kLpt1Base);
    bench.core.Write(wire::reg::kIntensity, 0x05);
    // All 35 belong to the second write: the failed one put nothing on LPT1 and did not keep the
    // bench from writing later.
    EXPECT_EQ(bench.WritesReachingLpt1(), 35);
}

}  // namespace
}  // namespace kld
