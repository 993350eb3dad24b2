#include <gtest/gtest.h>

#include <cstdint>

#include "chain_sim/chain_wiring.h"
#include "chain_sim/driver_chain.h"
#include "tests/chain_sim/chain_driving.h"

namespace kld::sim {
namespace {

using testing::kNoOpFrame;
using testing::WriteTo;

TEST(ChainWiringLength, OwnLengthStandsAgainstTheSetupAndDefaultFollowsIt) {
    DriverChain chain(3);
    chain.FollowSetup(4);
    EXPECT_EQ(chain.Drivers(), 4);

    chain.SetWiring({.drivers = 17});
    EXPECT_EQ(chain.Drivers(), 17);
    chain.FollowSetup(2);
    EXPECT_EQ(chain.Drivers(), 17) << "a chain of its own keeps its length";

    chain.SetWiring({.doutOpen = true});
    chain.FollowSetup(2);
    EXPECT_EQ(chain.Drivers(), 2) << "without a length of its own it follows the setup again";
}

TEST(ChainWiringLength, ThirtyTwoDriversShiftAndLatchEveryFrame) {
    DriverChain chain(DriverChain::kLongest);
    for (const int driver : {1, 16, 17, 32}) {
        WriteTo(chain, driver, 0x01, static_cast<std::uint8_t>(driver));
    }
    for (int driver = 1; driver <= DriverChain::kLongest; ++driver) {
        const bool written = driver == 1 || driver == 16 || driver == 17 || driver == 32;
        EXPECT_EQ(chain.driver(driver).Registers().digits[0], written ? driver : 0)
            << "driver " << driver;
    }
}

// Frames through a chain of five whose link after driver 3 is broken: drivers 4 and 5 see
// only a low DIN, so they latch No-Op frames of zeros and keep their registers.
TEST(ChainWiringBreak, DriversBehindTheBreakTakeNothingAndDoutFallsLow) {
    DriverChain chain(5);
    for (int driver = 1; driver <= 5; ++driver) {
        WriteTo(chain, driver, 0x0A, static_cast<std::uint8_t>(driver));
    }
    chain.SetWiring({.brokenAfter = 3});
    testing::SendStream(chain, {0x0A15, 0x0A14, 0x0A13, 0x0A12, 0x0A11});

    const std::uint8_t expected[] = {0x11, 0x12, 0x13, 4, 5};
    for (int driver = 1; driver <= 5; ++driver) {
        EXPECT_EQ(chain.driver(driver).Registers().intensity, expected[driver - 1])
            << "driver " << driver;
        EXPECT_EQ(chain.Reachable(driver), driver <= 3) << "driver " << driver;
    }
    EXPECT_EQ(chain.driver(5).LastFrame(), 0x0000);
    // Two drivers' worth of clocks empty what stands behind the break; DOUT then stays low
    // whatever goes in.
    chain.Drive(testing::kLoad);
    for (int clock = 0; clock < 2 * 16 + 40; ++clock) {
        testing::ClockBit(chain, true);
        if (clock >= 2 * 16) {
            EXPECT_FALSE(chain.Dout()) << "clock " << clock;
        }
    }
}

TEST(ChainWiringBreak, BreakBeforeDriverOneReachesNoDriver) {
    DriverChain chain(2);
    chain.SetWiring({.brokenAfter = 0});
    WriteTo(chain, 1, 0x0C, 0x01);
    WriteTo(chain, 2, 0x0C, 0x01);
    for (int driver = 1; driver <= 2; ++driver) {
        EXPECT_EQ(chain.driver(driver).Registers().shutdown, 0) << "driver " << driver;
        EXPECT_FALSE(chain.Reachable(driver));
    }
}

// The port's DOUT input is pulled high when no driver's DOUT reaches it: DOUT open, or a
// break after the last driver of the chain.
TEST(ChainWiringDout, UnconnectedInputStaysHigh) {
    const struct {
        const char* name;
        ChainWiring wiring;
        int setupLength;
    } cases[] = {
        {"dout=open", {.doutOpen = true}, 3},
        {"broken after the last driver", {.brokenAfter = 3}, 3},
        {"broken after a chain that follows the setup down", {.brokenAfter = 3}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverChain chain(c.setupLength);
        chain.SetWiring(c.wiring);
        chain.Drive(testing::kLoad);
        for (int clock = 0; clock < 80; ++clock) {
            testing::ClockBit(chain, false);
            EXPECT_TRUE(chain.Dout()) << "clock " << clock;
        }
        // Every driver is still written: only the way back is missing.
        WriteTo(chain, 1, 0x01, 0x5A);
        EXPECT_EQ(chain.driver(1).Registers().digits[0], 0x5A);
    }
}

TEST(ChainWiringDout, BackToTheDefaultDoutFollowsTheLastDriverAgain) {
    DriverChain chain(1);
    chain.SetWiring({.doutOpen = true});
    chain.SetWiring({});
    chain.Drive(testing::kLoad);
    testing::ClockFrame(chain, kNoOpFrame);
    testing::ClockFrame(chain, 0x0000);
    chain.Drive(0);
    EXPECT_FALSE(chain.Dout());
}

}  // namespace
}  // namespace kld::sim
