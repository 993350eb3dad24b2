#include <gtest/gtest.h>

#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "tests/serial_link/link_fixture.h"

namespace kld::testing {
namespace {

struct RoundTripCase {
    int numDrivers;
    int currentDriver;
};

class ChainRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
protected:
    sim::DriverChain chain{sim::DriverChain::kMaxDrivers};
    sim::SimulatedPort port{chain};
    FakeTicks ticks;
    SerialLink link{port, ticks};
};

// What a write leaves in a driver is what a read of that driver brings back: the read's
// sample points line up with where the chain shifts out the current driver's answer.
TEST_P(ChainRoundTripTest, ReadReturnsWhatTheWriteStored) {
    const RoundTripCase c = GetParam();
    chain.SetDrivers(c.numDrivers);
    link.SetDrivers(c.numDrivers);
    for (int driver = 1; driver <= c.numDrivers; ++driver) {
        link.SetCurrentDriver(driver);
        link.WriteRegister(0x03, driver % 2 == 0 ? 0xA5 : 0x3C);
    }
    const std::uint8_t expected = c.currentDriver % 2 == 0 ? 0xA5 : 0x3C;
    link.SetCurrentDriver(c.currentDriver);
    EXPECT_EQ(chain.driver(c.currentDriver).Registers().digits[2], expected);
    EXPECT_EQ(link.ReadRegister(0x83), expected);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainRoundTripTest,
                         ::testing::Values(RoundTripCase{1, 1}, RoundTripCase{3, 1},
                                           RoundTripCase{3, 2}, RoundTripCase{3, 3},
                                           RoundTripCase{16, 1}, RoundTripCase{16, 16},
                                           RoundTripCase{16, 7}));

}  // namespace
}  // namespace kld::testing
