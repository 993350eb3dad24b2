/*
 * Checks how a ChainSetup guards its values and tells its listeners about changes. The fixture
 * registers a counting listener on a new setup before each test body runs, so `notices` grows with
 * every change told, including those made while arranging a test. Tests that need an exact
 * sequence add listeners of their own, which read the setup from inside the callback and so record
 * the state at the moment of the notice.
 */
#include "chain_setup/chain_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/wire.h"

namespace kld {
namespace {

// A setup that counts the notices it gives.
class ChainSetupTest : public ::testing::Test {
protected:
    ChainSetupTest() {
        setup.AddListener([this] { ++notices; });
    }
    ChainSetup setup;
    int notices = 0;
};

TEST_F(ChainSetupTest, StartsAndRestoresAsTheBenchStarts) {
    const auto expectStart = [&](const char* when) {
        EXPECT_EQ(setup.Drivers(), 1) << when;
        EXPECT_EQ(setup.CurrentDriver(), 1) << when;
        EXPECT_FALSE(setup.GlobalWrite()) << when;
        EXPECT_FALSE(setup.AutoIncrement()) << when;
        EXPECT_FALSE(setup.Paced()) << when;
        EXPECT_EQ(setup.PortBase(), wire::kLpt1Base) << when;
    };
    expectStart("new");
    // The count must be raised first: a current driver of 9 is refused while the chain has only
    // one driver.
    setup.SetDrivers(9);
    setup.SetCurrentDriver(9);
    setup.SetGlobalWrite(true);
    setup.SetAutoIncrement(true);
    setup.SetPaced(true);
    setup.SetPortBase(wire::kLpt2Base);
    // This listener joins after the setters, so it hears only the restore. All six values differ
    // from their start by then, hence six entries.
    std::vector<int> currentSeen;
    setup.AddListener([&] { currentSeen.push_back(setup.CurrentDriver()); });
    setup.RestoreDefaults();
    expectStart("restored");
    EXPECT_EQ(currentSeen.size(), 6u) << "each value that changed is told once";
}

TEST_F(ChainSetupTest, RefusesADriverCountOrCurrentDriverOutsideTheChainAndChangesNothing) {
    ASSERT_TRUE(setup.SetDrivers(4));
    ASSERT_TRUE(setup.SetCurrentDriver(3));
    // The two accepted calls above have already been counted, so the count starts again before the
    // refusals.
    notices = 0;
    for (const int count : {0, -1, wire::kMaxDrivers + 1}) {
        EXPECT_FALSE(setup.SetDrivers(count)) << count;
    }
    // With 4 drivers set, 5 is the first number past the end of the chain.
    for (const int driver : {0, -1, 5}) {
        EXPECT_FALSE(setup.SetCurrentDriver(driver)) << driver;
    }
    EXPECT_EQ(setup.Drivers(), 4);
    EXPECT_EQ(setup.CurrentDriver(), 3);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(setup.SetDrivers(wire::kMaxDrivers));
    EXPECT_TRUE(setup.SetCurrentDriver(wire::kMaxDrivers));
}

TEST_F(ChainSetupTest, FewerDriversLowerTheCurrentDriverInTheSameChange) {
    setup.SetDrivers(8);
    setup.SetCurrentDriver(7);
    std::vector<std::string> seen;
    setup.AddListener([&] {
        seen.push_back(std::to_string(setup.Drivers()) + "/" +
                       std::to_string(setup.CurrentDriver()));
    });
    // Going from 8 to 5 drivers pulls current driver 7 down to 5 and gives one notice, "5/5".
    // Growing to 6 does not bring the 7 back, so the second is "6/5".
    setup.SetDrivers(5);
    setup.SetDrivers(6);
    EXPECT_EQ(seen, (std::vector<std::string>{"5/5", "6/5"}))
        << "a listener never sees the current driver beyond the chain";
}

TEST_F(ChainSetupTest, TellsEachChangeOnceAndNothingWhenTheValueStays) {
    setup.SetGlobalWrite(true);
    setup.SetGlobalWrite(true);
    setup.SetAutoIncrement(true);
    setup.SetPaced(true);
    setup.SetPortBase(wire::kLpt2Base);
    setup.SetPortBase(wire::kLpt2Base);
    EXPECT_TRUE(setup.SetDrivers(1)) << "the same count is taken, and changes nothing";
    EXPECT_TRUE(setup.SetCurrentDriver(1));
    // Global write, auto-increment, pacing and port base give one notice each; the repeats and the
    // two calls with the starting value 1 give none.
    EXPECT_EQ(notices, 4);
}

TEST_F(ChainSetupTest, ListenersHearInTheOrderTheyWereAdded) {
    std::string order;
    setup.AddListener([&] { order += "a"; });
    setup.AddListener([&] { order += "b"; });
    setup.SetPaced(true);
    EXPECT_EQ(order, "ab");
}

// After each access: on by one, from the last driver back to the first, only with
// auto-increment on and global write off.
TEST_F(ChainSetupTest, AdvanceWrapsRoundAndOnlyWithAutoIncrementAndSingleWrites) {
    struct Case {
        const char* name;
        bool autoIncrement;
        bool globalWrite;
        std::vector<int> currentAfterEach;
    };
    const std::vector<Case> cases = {
        {"auto-increment", true, false, {2, 3, 1, 2}},
        {"no auto-increment", false, false, {1, 1, 1, 1}},
        {"global write", true, true, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        // A new setup for each case makes every sequence begin at driver 1.
        ChainSetup fresh;
        fresh.SetDrivers(3);
        fresh.SetAutoIncrement(c.autoIncrement);
        fresh.SetGlobalWrite(c.globalWrite);
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.currentAfterEach.size(); ++i) {
            fresh.AdvanceCurrentDriver();
            seen.push_back(fresh.CurrentDriver());
        }
        EXPECT_EQ(seen, c.currentAfterEach) << c.name;
    }
    setup.SetAutoIncrement(true);
    // Switching auto-increment on was itself a notice; clearing it leaves only what the advance
    // would tell.
    notices = 0;
    setup.AdvanceCurrentDriver();
    EXPECT_EQ(setup.CurrentDriver(), 1) << "a chain of one stays on its driver";
    EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace kld
