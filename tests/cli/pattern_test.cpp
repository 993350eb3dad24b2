#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/capture/capture_frames.h"
#include "tests/cli/kldctl_fixture.h"
#include "tests/support/pattern_steps.h"

namespace kld::testing {
namespace {

class PatternTest : public KldctlTest {};

// Decoded from the capture: each step's writes reach every driver in one latch each (the
// same frame for all), in the order described, and the pattern ends with every digit dark.
TEST_F(PatternTest, EachStepSetsExactlyItsRegistersOnEveryDriver) {
    for (const int drivers : {1, 3, 16}) {
        for (const std::string pattern : {"segments", "digits", "all", "checker"}) {
            SCOPED_TRACE(pattern + " on " + std::to_string(drivers) + " drivers");
            const std::string capture = InFolder(pattern + std::to_string(drivers) + ".vcd");
            ASSERT_EQ(Kldctl({"--port", "sim", "--drivers", std::to_string(drivers), "--capture",
                              capture, "--step", "0", "pattern", pattern}),
                      cli::kStatusDone)
                << err.str();
            std::vector<ExpectedStep> steps = ExpectedSteps(pattern);
            steps.push_back(DigitWrites(0x00));  // the end: all dark
            const std::vector<std::vector<std::uint16_t>> latches =
                LatchedFramesOf(ReadDump(capture));
            std::size_t next = 0;
            for (std::size_t s = 0; s < steps.size(); ++s) {
                SCOPED_TRACE("step " + std::to_string(s + 1));
                for (const std::vector<std::uint16_t>& expected : LatchesOf(steps[s], drivers)) {
                    ASSERT_LT(next, latches.size());
                    EXPECT_EQ(latches[next++], expected);
                }
            }
            EXPECT_EQ(next, latches.size()) << "more latches than the pattern's writes";
            EXPECT_EQ(out.str(), "Pattern " + pattern +
                                     " overwrote the display test, decode mode, scan limit, all "
                                     "eight digits and shutdown of every driver; every digit is "
                                     "dark (00) now, the intensity as it was.\n");
        }
    }
}

// A script's pattern leaves what it does not write, and its setup and current driver: a
// write after it goes where it would have gone.
TEST_F(PatternTest, AScriptsPatternLeavesTheIntensityAndTheCurrentDriver) {
    chain.SetDrivers(3);
    EXPECT_EQ(Kldctl({"--port", "lpt", "--drivers", "3", "run", "-"},
                     "write all intensity 05\n"
                     "write 2 digit3 3F\n"
                     "pattern checker 0\n"
                     "read 2 intensity == 05\n"
                     "read 3 digit3 == 00   # dark after the pattern\n"
                     "read 1 scan-limit == 07\n"
                     "read 3 shutdown == 01\n"),
              cli::kStatusDone)
        << out.str();
    for (int driver = 1; driver <= 3; ++driver) {
        const sim::DriverRegisters& registers = chain.driver(driver).Registers();
        EXPECT_EQ(registers.digits, decltype(registers.digits){}) << driver;
        EXPECT_EQ(registers.intensity, 0x05) << driver;
        EXPECT_EQ(registers.decodeMode, 0x00) << driver;
        EXPECT_EQ(registers.displayTest, 0x00) << driver;
    }
}

// On a terminal each step is named as it starts, whatever its hold, so that the person
// watching the module knows what it should show.
TEST_F(PatternTest, TheProgressLineNamesEachStepAsItStarts) {
    environment.terminal = true;
    ASSERT_EQ(Kldctl({"--port", "sim", "--step", "1", "pattern", "digits"}), cli::kStatusDone);
    const std::string shown = err.str();
    std::string steps;
    static const std::regex kStep(R"(\rkldctl: pattern digits, (digit \d) \(step (\d) of 8\))");
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), kStep);
         it != std::sregex_iterator(); ++it) {
        steps += (*it)[1].str() + "/" + (*it)[2].str() + " ";
    }
    EXPECT_EQ(steps,
              "digit 0/1 digit 1/2 digit 2/3 digit 3/4 digit 4/5 digit 5/6 digit 6/7 "
              "digit 7/8 ")
        << shown;
}

// A pattern line holds each step as it says, else as --step says, else half a second: the
// progress line at the first step counts the holds still ahead.
TEST_F(PatternTest, AScriptsPatternHoldsAsItsLineOrStepSays) {
    environment.terminal = true;
    environment.stopReason = [this] {
        return err.str().find("(step 1 of 2)") != std::string::npos ? "interrupted by SIGTERM" : "";
    };
    const struct {
        std::vector<std::string> options;
        const char* line;
        const char* left;
    } cases[] = {
        {{}, "pattern checker\n", "1 s left"},
        {{"--step", "2000"}, "pattern checker\n", "4 s left"},
        {{"--step", "2000"}, "pattern checker 3000\n", "6 s left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> arguments = {"--port", "sim"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"run", "-"});
        EXPECT_EQ(Kldctl(arguments, c.line), cli::kStatusInterrupted);
        EXPECT_NE(err.str().find("(step 1 of 2): 12 frames sent, " + std::string(c.left)),
                  std::string::npos)
            << err.str();
    }
}

// A stop request ends an hour's hold at once; the step stays lit, nothing more is sent.
TEST_F(PatternTest, AStopRequestEndsTheHoldOfAStep) {
    environment.terminal = true;
    environment.stopReason = [this] {
        return err.str().find("(step 1 of 8)") != std::string::npos ? "interrupted by SIGTERM" : "";
    };
    EXPECT_EQ(Kldctl({"--port", "lpt", "--step", "3600000", "pattern", "segments"}),
              cli::kStatusInterrupted);
    EXPECT_NE(err.str().find("kldctl: interrupted by SIGTERM during pattern segments"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(chain.driver(1).Registers().digits[0], 0x40) << "segment A stays lit";
}

// A pattern, its hold and --step are checked before anything is sent.
TEST_F(PatternTest, AnUnknownPatternOrHoldIsRefusedBeforeAFrame) {
    const std::vector<RefusalCase> cases = {
        {{"run", "-"},
         "pattern stripes\n",
         "unknown pattern \"stripes\": use segments, digits, all or checker"},
        {{"run", "-"},
         "pattern segments 1.5\n",
         "a pattern's STEP_MS takes a whole number of milliseconds from 0 to 3600000, not "
         "\"1.5\""},
        {{"run", "-"}, "pattern segments 3600001\n", "not \"3600001\""},
        {{"run", "-"}, "pattern\n", "expected pattern NAME, optionally followed by STEP_MS"},
        {{"pattern", "segments", "100"},
         "",
         "on the command line a step's hold is an option: kldctl --step MS pattern NAME"},
        {{"--step", "-1", "pattern", "all"},
         "",
         "--step takes a whole number of milliseconds from 0 to 3600000, not \"-1\""},
        {{"--step", "5", "probe"}, "", "--step holds the steps of a pattern"},
    };
    ExpectRefusedBeforeAFrame(cases);
}

}  // namespace
}  // namespace kld::testing
