#include "serial_link/chain_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "protocol/wire.h"
#include "serial_link/serial_link.h"
#include "tests/serial_link/link_fixture.h"
#include "tests/support/recording_port.h"

namespace kld::testing {
namespace {

using Outcome = ChainCheckResult::Outcome;
using sim::ChainWiring;
using sim::DriverChain;

constexpr ChainCheckResult Answer(int drivers) {
    return {.outcome = Outcome::Answer, .drivers = drivers};
}
constexpr ChainCheckResult NoAnswer(bool doutHigh) {
    return {.outcome = Outcome::NoAnswer, .doutHigh = doutHigh};
}
constexpr ChainCheckResult kGarbled{.outcome = Outcome::Garbled};

// The link to a simulated chain wired as asked, each driver's registers first set to values
// of its own through the link, so a check that changes any of them shows.
class SimulatedChainCheck {
public:
    SimulatedChainCheck(int drivers, const ChainWiring& wiring) : chain_(drivers) {
        link.SetDrivers(drivers);
        for (int d = 1; d <= drivers; ++d) {
            link.SetCurrentDriver(d);
            for (std::uint8_t address = wire::reg::kDigit0; address <= wire::reg::kShutdown;
                 ++address) {
                link.WriteRegister(address, static_cast<std::uint8_t>(d * 13 + address));
            }
            link.WriteRegister(wire::reg::kDisplayTest, static_cast<std::uint8_t>(d & 1));
        }
        chain_.SetWiring(wiring);
        for (int d = 1; d <= DriverChain::kLongest; ++d) {
            before_.push_back(chain_.driver(d).Registers());
        }
    }

    // The drivers whose registers differ from what they were set to.
    std::vector<int> Changed() const {
        std::vector<int> changed;
        for (int d = 1; d <= DriverChain::kLongest; ++d) {
            if (chain_.driver(d).Registers() != before_[static_cast<std::size_t>(d - 1)]) {
                changed.push_back(d);
            }
        }
        return changed;
    }

    const DriverChain& Chain() const { return chain_; }

private:
    DriverChain chain_;
    sim::SimulatedPort port_{chain_};
    FakeTicks ticks_;

public:
    SerialLink link{port_, ticks_};

private:
    std::vector<sim::DriverRegisters> before_;
};

TEST(ChainCheck, CountsEveryLengthItCoversWhateverTheNumberSet) {
    for (const int drivers : {1, 2, 3, 15, 16, 17, 31, 32}) {
        SCOPED_TRACE(drivers);
        SimulatedChainCheck bench(drivers, {});
        // The number set makes no difference to what the chain hands back.
        bench.link.SetDrivers(drivers == 1 ? 2 : 1);
        EXPECT_EQ(CheckChain(bench.link), Answer(drivers));
        EXPECT_EQ(CheckChain(bench.link), Answer(drivers)) << "checked again";
    }
}

TEST(ChainCheck, NoAnswerWhenNothingComesBackAndNoRegisterChanges) {
    const struct {
        const char* name;
        int drivers;
        ChainWiring wiring;
        ChainCheckResult expected;
    } cases[] = {
        {"DOUT open", 3, {.doutOpen = true}, NoAnswer(true)},
        {"DOUT open on 17", 17, {.doutOpen = true}, NoAnswer(true)},
        {"DIN open", 4, {.brokenAfter = 0}, NoAnswer(false)},
        {"broken after driver 1 of 2", 2, {.brokenAfter = 1}, NoAnswer(false)},
        {"broken after driver 3 of 5", 5, {.brokenAfter = 3}, NoAnswer(false)},
        {"broken after driver 16 of 32", 32, {.brokenAfter = 16}, NoAnswer(false)},
        {"broken after the last driver", 5, {.brokenAfter = 5}, NoAnswer(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedChainCheck bench(c.drivers, c.wiring);
        EXPECT_EQ(CheckChain(bench.link), c.expected);
        EXPECT_EQ(bench.Changed(), std::vector<int>{});
    }
}

// Every register of every driver keeps its value through a check, at every length the
// chain can have, whole, broken or with DOUT open.
TEST(ChainCheck, LeavesEveryRegisterOfEveryDriverAsItWas) {
    for (int drivers = 1; drivers <= DriverChain::kLongest; ++drivers) {
        for (const ChainWiring& wiring : {ChainWiring{}, ChainWiring{.brokenAfter = drivers / 2},
                                          ChainWiring{.doutOpen = true}}) {
            SCOPED_TRACE(std::to_string(drivers) + " drivers, wiring " +
                         sim::ChainWiringText(wiring));
            SimulatedChainCheck bench(drivers, wiring);
            CheckChain(bench.link);
            EXPECT_EQ(bench.Changed(), std::vector<int>{});
        }
    }
}

// The port writes: LOAD/CS high, then LOAD/CS low through every bit of the marker words,
// with one status read after each clocking write, then the latch; nothing else.
TEST(ChainCheck, ShiftsTheMarkerWordsWithLoadLowAndSamplesAfterEveryClock) {
    RecordingPort port;
    FakeTicks ticks;
    SerialLink link{port, ticks};
    CheckChain(link);

    std::string bits;
    for (const std::uint16_t word : ChainCheckWords()) {
        EXPECT_EQ(word >> 8, wire::kNoOpAddress) << "every marker is a No-Op word";
        for (int bit = 15; bit >= 0; --bit) {
            bits += ((word >> bit) & 1) != 0 ? '1' : '0';
        }
    }
    std::vector<PortEvent> expected{{PortEvent::Kind::Write, 2}};
    for (const std::uint8_t value : BitWrites(bits)) {
        expected.push_back({PortEvent::Kind::Write, value});
        if ((value & wire::kClk) != 0) {
            expected.push_back({PortEvent::Kind::Read, 0});
        }
    }
    expected.push_back({PortEvent::Kind::Write, 0});
    expected.push_back({PortEvent::Kind::Write, 2});
    EXPECT_EQ(port.Events(), expected);
    EXPECT_EQ(port.Flushes(), 1) << "one stream, complete at its latch";
}

// The samples of a chain that held `before` (16 levels a driver, the far end first) when
// the check began.
std::vector<bool> SamplesOf(const std::vector<bool>& before) {
    std::vector<bool> stream = before;
    for (const std::uint16_t word : ChainCheckWords()) {
        for (int bit = 15; bit >= 0; --bit) {
            stream.push_back(((word >> bit) & 1) != 0);
        }
    }
    stream.resize(ChainCheckWords().size() * 16);
    return stream;
}

TEST(ChainCheckReading, WhateverTheChainHeldBeforeOnlyTheTrueLengthMatches) {
    std::mt19937 random(5310);
    for (int drivers = 1; drivers <= wire::kLongestCountedChain; ++drivers) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<bool> before(static_cast<std::size_t>(drivers) * 16);
            for (auto&& bit : before) {
                bit = (random() & 1) != 0;
            }
            ASSERT_EQ(ReadChainCheck(SamplesOf(before)), Answer(drivers))
                << drivers << " drivers, trial " << trial;
        }
    }
}

TEST(ChainCheckReading, DoutThatMovesButNotAsAChainIsGarbled) {
    const std::vector<bool> clean = SamplesOf(std::vector<bool>(48, false));
    std::vector<bool> flipped = clean;
    flipped[200] = !flipped[200];
    // Half a frame late: no whole number of drivers.
    std::vector<bool> halfFrame(8, false);
    halfFrame.insert(halfFrame.end(), clean.begin(), clean.end() - 8);
    std::vector<bool> alternating(clean.size());
    for (std::size_t s = 0; s < alternating.size(); ++s) {
        alternating[s] = s % 2 == 0;
    }
    const struct {
        const char* name;
        std::vector<bool> samples;
        ChainCheckResult expected;
    } cases[] = {
        {"clean", clean, Answer(3)},
        {"one bit flipped", flipped, kGarbled},
        {"half a frame late", halfFrame, kGarbled},
        {"alternating", alternating, kGarbled},
        {"stuck low", std::vector<bool>(clean.size(), false), NoAnswer(false)},
        {"stuck high", std::vector<bool>(clean.size(), true), NoAnswer(true)},
        {"too few samples", std::vector<bool>(100, true), kGarbled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadChainCheck(c.samples), c.expected) << c.name;
    }
}

// A chain longer than the check counts, fresh (every level low) or holding the markers an
// earlier check left in it: said to be beyond the count, never a count of its own.
TEST(ChainCheckReading, AChainLongerThanCountedIsSaidToBeBeyondTheCount) {
    constexpr ChainCheckResult kBeyond{.outcome = Outcome::BeyondCount};
    std::vector<bool> earlierStream;
    for (const std::uint16_t word : ChainCheckWords()) {
        for (int bit = 15; bit >= 0; --bit) {
            earlierStream.push_back(((word >> bit) & 1) != 0);
        }
    }
    for (const int drivers : {wire::kLongestCountedChain + 1, 40, 2 * wire::kLongestCountedChain}) {
        const std::size_t levels = static_cast<std::size_t>(drivers) * 16;
        EXPECT_EQ(ReadChainCheck(SamplesOf(std::vector<bool>(levels, false))), kBeyond)
            << drivers << " fresh drivers";
        // The chain holds the last of what the earlier check shifted, behind low levels.
        std::vector<bool> held(levels, false);
        const std::size_t kept = std::min(levels, earlierStream.size());
        std::copy(earlierStream.end() - static_cast<std::ptrdiff_t>(kept), earlierStream.end(),
                  held.end() - static_cast<std::ptrdiff_t>(kept));
        EXPECT_EQ(ReadChainCheck(SamplesOf(held)), kBeyond) << drivers << " drivers checked twice";
    }
    EXPECT_EQ(ChainCheckText(kBeyond, 3)
                  .rfind("More than 32 drivers answer, or the chain is "
                         "garbled",
                         0),
              0u);
}

TEST(ChainCheckText, SaysWhatWasFoundAgainstTheNumberSet) {
    const struct {
        ChainCheckResult result;
        int set;
        const char* text;
    } cases[] = {
        {Answer(1), 1, "1 driver answers: as many as the bench is set up for."},
        {Answer(3), 3, "3 drivers answer: as many as the bench is set up for."},
        {Answer(5), 3,
         "5 drivers answer, but the bench is set up for 3. Set the number of drivers to 5, or "
         "look for the modules that are missing from the chain."},
        {Answer(17), 16,
         "17 drivers answer: more than the 16 the bench drives. Writes and read-backs reach "
         "only the first 16; take the drivers beyond them out of the chain."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChainCheckText(c.result, c.set), c.text);
    }
    for (const bool high : {false, true}) {
        const std::string text = ChainCheckText(NoAnswer(high), 3);
        EXPECT_EQ(text.rfind(high ? "No driver answers: DOUT stays high. "
                                  : "No driver answers: DOUT stays low. ",
                             0),
                  0u)
            << text;
        for (const char* cause : {"DOUT is not connected", "no supply",
                                  "a link in the chain "
                                  "is broken",
                                  "Identify shows each driver's number"}) {
            EXPECT_NE(text.find(cause), std::string::npos) << cause;
        }
    }
    EXPECT_NE(ChainCheckText(kGarbled, 3).find("garbled"), std::string::npos);
}

// What a driver's digits show, from digit 7 on the left to digit 0 on the right.
std::vector<std::uint8_t> Segments(const sim::Driver& driver) {
    const sim::DriverDisplay display = driver.Display();
    return {display.segments.rbegin(), display.segments.rend()};
}

std::vector<std::uint8_t> IdentifySegments(int number) {
    constexpr std::uint8_t d = sim::SegB | sim::SegC | sim::SegD | sim::SegE | sim::SegG;
    std::vector<std::uint8_t> segments{d, 0, 0, 0, 0, 0};
    segments.push_back(number >= 10 ? sim::kCodeBSegments[number / 10] : 0);
    segments.push_back(sim::kCodeBSegments[number % 10]);
    return segments;
}

TEST(Identify, EachDriverShowsItsNumberOnItsOwnDigits) {
    SimulatedChainCheck bench(12, {});
    bench.link.SetDrivers(3);
    const std::uint64_t latches = bench.Chain().LatchCount();
    IdentifyDrivers(bench.link);
    // One stream per register, every driver addressed in each.
    EXPECT_EQ(bench.Chain().LatchCount() - latches, 13u);
    for (int d = 1; d <= 12; ++d) {
        EXPECT_EQ(Segments(bench.Chain().driver(d)), IdentifySegments(d)) << "driver " << d;
        EXPECT_EQ(bench.Chain().driver(d).Display().brightness, 8) << "driver " << d;
    }
}

// After a broken link identify lights exactly the drivers before the break; those behind
// it keep what they showed, so the first module without its number stands right after it.
TEST(Identify, LightsExactlyTheDriversBeforeABrokenLink) {
    for (const int brokenAfter : {0, 1, 3, 4}) {
        SCOPED_TRACE(brokenAfter);
        SimulatedChainCheck bench(5, {.brokenAfter = brokenAfter});
        IdentifyDrivers(bench.link);
        std::vector<int> before;
        for (int d = 1; d <= 5; ++d) {
            const sim::Driver& driver = bench.Chain().driver(d);
            EXPECT_EQ(Segments(driver) == IdentifySegments(d), d <= brokenAfter) << "driver " << d;
            if (d <= brokenAfter) {
                before.push_back(d);
            }
        }
        EXPECT_EQ(bench.Changed(), before);
    }
    // Dark modules stay dark behind the break.
    DriverChain chain(3);
    chain.SetWiring({.brokenAfter = 1});
    sim::SimulatedPort port{chain};
    FakeTicks ticks;
    SerialLink link{port, ticks};
    IdentifyDrivers(link);
    EXPECT_EQ(Segments(chain.driver(1)), IdentifySegments(1));
    EXPECT_EQ(chain.driver(2).Display(), sim::DriverDisplay{});
    EXPECT_EQ(chain.driver(3).Display(), sim::DriverDisplay{});
}

TEST(Identify, TheNoteNamesEveryRegisterItOverwrites) {
    const std::string note = IdentifyNote();
    for (const char* name : {"display test", "decode mode", "scan limit", "intensity",
                             "all eight digits", "shutdown"}) {
        EXPECT_NE(note.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace kld::testing
