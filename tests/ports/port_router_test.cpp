#include "ports/port_router.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chain_setup/chain_setup.h"
#include "chain_sim/driver_chain.h"
#include "chain_sim/simulated_port.h"
#include "ports/ieee1284_port.h"
#include "protocol/wire.h"
#include "serial_link/serial_link.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_ieee1284.h"
#include "tests/support/recording_port.h"

namespace kld {
namespace {

using Availability = PortAvailability::Availability;

// Real ports that answer every probe alike and record what reaches them.
class ProbedPorts final : public ParallelPorts {
public:
    PortAvailability Probe(std::uint16_t) override { return probe; }
    PortIo& Port(std::uint16_t) override { return port; }

    PortAvailability probe{Availability::Usable, {}};
    RecordingPort port;
};

struct DecideCase {
    PortMode choice;
    Availability availability;
    bool simulated;
    bool toldWhy;
};

TEST(PortRouterSelect, FollowsTheRequestAndWhatTheSystemOffers) {
    using A = Availability;
    const std::vector<DecideCase> cases = {
        {PortMode::Auto, A::Usable, false, false},
        {PortMode::Auto, A::Absent, true, false},
        {PortMode::Auto, A::Unusable, true, true},
        {PortMode::Lpt, A::Usable, false, false},
        // Only the real port: never the simulated chain, whatever the system has.
        {PortMode::Lpt, A::Absent, false, true},
        {PortMode::Lpt, A::Unusable, false, true},
        {PortMode::Sim, A::Usable, true, false},
        {PortMode::Sim, A::Unusable, true, false},
    };
    const std::string reason = "no permission to use /dev/parport0: add yourself to group lp";
    for (const DecideCase& c : cases) {
        ProbedPorts ports;
        ports.probe = {c.availability, reason};
        testing::SimulatedChain sim(1);
        PortRouter router(c.choice, &ports, sim.port);
        const PortDecision selection = router.Select(wire::kLpt1Base);
        const int row = static_cast<int>(&c - cases.data());
        EXPECT_EQ(selection.simulated, c.simulated) << "row " << row;
        EXPECT_EQ(router.Simulated(), c.simulated) << "row " << row;
        EXPECT_EQ(selection.message.find(reason) != std::string::npos, c.toldWhy)
            << "row " << row << ": " << selection.message;
    }
}

TEST(PortRouterSelect, TheSameSelectionAgainHasNothingToTell) {
    ProbedPorts ports;
    ports.probe = {Availability::Unusable, "refused"};
    testing::SimulatedChain sim(1);
    PortRouter router(PortMode::Auto, &ports, sim.port);
    EXPECT_FALSE(router.Select(wire::kLpt1Base).message.empty());
    EXPECT_TRUE(router.Select(wire::kLpt1Base).message.empty());
    // Told again once the user has chosen another port and comes back.
    router.Select(wire::kLpt2Base);
    EXPECT_FALSE(router.Select(wire::kLpt1Base).message.empty());
}

TEST(PortRouterSelect, AFixedPortTakesEveryAccessWhateverIsSelected) {
    RecordingPort adapter;
    PortRouter router(adapter);
    for (const std::uint16_t base : {wire::kLpt1Base, wire::kLpt2Base}) {
        const PortDecision selection = router.Select(base);
        EXPECT_FALSE(selection.simulated);
        EXPECT_TRUE(selection.message.empty());
        router.Write(2);
    }
    EXPECT_EQ(adapter.Events().size(), 2u);
}

// The chain setup, the link and the router as the bench core wires them, on a machine whose
// only parallel port is LPT1, played by the port library's call table.
struct Bench {
    Bench(PortMode choice, std::uint16_t saved) : router(choice, ports.get(), sim.port) {
        setup.SetPortBase(saved);
        setup.ConnectRouter(router);
        Select();
        setup.AddListener([this] { Select(); });
    }
    void Select() { selection = router.Current(); }
    int WritesReachingLpt1() const {
        int writes = 0;
        for (const std::string& entry : library.log) {
            writes += entry.starts_with("write 378h") ? 1 : 0;
        }
        return writes;
    }

    testing::FakeLibrary library{{{0x378, "/dev/parport0"}}};
    std::unique_ptr<ParallelPorts> ports = Ieee1284Ports(library);
    testing::SimulatedChain sim{1};
    PortRouter router;
    testing::FakeTime time;
    testing::SteppingTicks ticks{time};
    SerialLink link{router, ticks};
    ChainSetup setup{link};
    PortDecision selection;
};

TEST(FollowTheSelection, AutoDrivesTheRealPortOnceItIsSelectedAndTheChainOtherwise) {
    Bench bench(PortMode::Auto, wire::kLpt2Base);
    EXPECT_TRUE(bench.selection.simulated);
    EXPECT_TRUE(bench.selection.message.empty()) << "no port is the usual case";
    bench.link.WriteRegister(wire::reg::kIntensity, 0x05);
    EXPECT_EQ(bench.sim.chain.LatchCount(), 1u);

    bench.setup.SetPortBase(wire::kLpt1Base);
    EXPECT_FALSE(bench.selection.simulated);
    bench.link.WriteRegister(wire::reg::kIntensity, 0x06);
    EXPECT_EQ(bench.WritesReachingLpt1(), 35);
    EXPECT_EQ(bench.sim.chain.LatchCount(), 1u);

    bench.setup.SetPortBase(wire::kLpt2Base);
    EXPECT_TRUE(bench.selection.simulated);
    bench.link.WriteRegister(wire::reg::kIntensity, 0x07);
    EXPECT_EQ(bench.sim.chain.LatchCount(), 2u);
    EXPECT_EQ(bench.sim.chain.driver(1).Registers().intensity, 0x07);
    EXPECT_EQ(bench.WritesReachingLpt1(), 35);
}

TEST(FollowTheSelection, LptReportsAMissingPortAtTheWriteAndWritesOnceAPresentOneIsSelected) {
    Bench bench(PortMode::Lpt, wire::kLpt2Base);
    EXPECT_FALSE(bench.selection.simulated);
    // Said at the start, with the ports the system has.
    EXPECT_NE(bench.selection.message.find("378h"), std::string::npos) << bench.selection.message;
    try {
        bench.link.WriteRegister(wire::reg::kIntensity, 0x05);
        ADD_FAILURE() << "the write to a missing port went through";
    } catch (const PortError& error) {
        EXPECT_NE(std::string(error.what()).find("278h"), std::string::npos) << error.what();
    }
    EXPECT_EQ(bench.sim.chain.LatchCount(), 0u) << "never the simulated chain";

    bench.setup.SetPortBase(wire::kLpt1Base);
    bench.link.WriteRegister(wire::reg::kIntensity, 0x05);
    EXPECT_EQ(bench.WritesReachingLpt1(), 35);
}

}  // namespace
}  // namespace kld
