/*
 * Checks how the router chooses between a real parallel port and the simulated chain, and when it
 * tells the user why. The tests set what a fake system answers to a probe, call Select with a base
 * address and read the returned decision. The router remembers earlier selections, so the order of
 * Select calls matters to the message. A router built on one fixed port skips the choice and
 * passes its writes straight on.
 */
#include "ports/port_router.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "protocol/wire.h"
#include "tests/support/chain_link.h"
#include "tests/support/recording_port.h"

namespace kld {
namespace {

using Availability = PortAvailability::Availability;

// Real ports that answer every probe alike and record what reaches them.
class ProbedPorts final : public ParallelPorts {
public:
    // The base address is ignored here and in Port, so a test sets one answer for whatever address
    // the router asks about.
    PortAvailability Probe(std::uint16_t) override { return probe; }
    PortIo& Port(std::uint16_t) override { return port; }

    PortAvailability probe{Availability::Usable, {}};
    RecordingPort port;
};

// The last two fields are expectations: whether the simulated chain is used, and whether the
// message carries the system's reason. They are separate because Auto with an absent port falls
// back without giving the reason, while Auto with an unusable one falls back and gives it.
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
        // Built anew for each row, so that no selection remembered from an earlier row can silence
        // a message.
        ProbedPorts ports;
        ports.probe = {c.availability, reason};
        testing::SimulatedChain sim(1);
        PortRouter router(c.choice, &ports, sim.port);
        const PortDecision selection = router.Select(wire::kLpt1Base);
        // The loop variable is a reference into the vector, so its distance from the first element
        // is the row number; a copy would break this.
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
    // The decision is unchanged, and only the first call reports it.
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
    // One write was made after each of the two selections, and both must have reached the same
    // adapter.
    EXPECT_EQ(adapter.Events().size(), 2u);
}

}  // namespace
}  // namespace kld
