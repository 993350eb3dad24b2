// kldctl through the installed libgpiod on emulated GPIO chips: the library opens
// /dev/gpiochipN, reads chip and line info, requests the lines and sets and reads their
// values with the GPIO ioctls, which the emulated chip answers with a simulated chain on
// four of its lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/emulated/emulated_fixture.h"
#include "tests/emulated/script_files.h"
#include "tests/support/emulated_gpio.h"

namespace kld::testing {
namespace {

constexpr const char* kHeaderLabel = "pinctrl-bcm2711";
constexpr const char* kHeaderLines = "gpio:gpiochip0:11,8,10,9";

class EmulatedGpioTest : public EmulatedDeviceTest {
protected:
    ~EmulatedGpioTest() override {
        for (const auto& chip : chips) {
            EXPECT_EQ(chip->UnknownRequests(), std::vector<unsigned long>{})
                << "the chip was asked for an ioctl it does not emulate";
            EXPECT_EQ(chip->HeldByProgram(), 0) << "lines not given back";
        }
    }

    EmulatedGpioChip& AddChip(std::string label, unsigned lines = 58, int drivers = 1) {
        chips.push_back(std::make_unique<EmulatedGpioChip>(testbed, static_cast<int>(chips.size()),
                                                           std::move(label), lines, drivers,
                                                           EmulatedGpioChip::Wiring{}));
        return *chips.back();
    }

    std::vector<std::unique_ptr<EmulatedGpioChip>> chips;
};

struct GpioListingCase {
    const char* name;
    std::vector<std::string> labels;  // gpiochip0, gpiochip1, ...
    const char* port;
    int status;
    int driven;  // the chip whose chain takes the frame, or -1
    const char* error;
    friend void PrintTo(const GpioListingCase& c, std::ostream* out) { *out << c.name; }
};

class EmulatedGpioListing : public EmulatedGpioTest,
                            public ::testing::WithParamInterface<GpioListingCase> {};

TEST_P(EmulatedGpioListing, TheLibraryFindsTheChipAndTheRunDrivesItsLines) {
    const GpioListingCase& c = GetParam();
    for (const std::string& label : c.labels) {
        AddChip(label);
    }

    const ProgramRun run = Kldctl({"--port", c.port, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    ExpectDigit0WrittenOnlyThrough(chips, c.driven, FrameWrites({0x013F}));
}

INSTANTIATE_TEST_SUITE_P(
    Boards, EmulatedGpioListing,
    ::testing::Values(
        GpioListingCase{"ByName", {kHeaderLabel}, kHeaderLines, 0, 0, ""},
        GpioListingCase{
            "ByLabel", {"gpio-expander", kHeaderLabel}, "gpio:pinctrl-bcm2711:11,8,10,9", 0, 1, ""},
        GpioListingCase{
            "TheHeaderChipFoundByItsLabel", {"gpio-expander", kHeaderLabel}, "gpio", 0, 1, ""},
        GpioListingCase{"NoHeaderChip",
                        {"gpio-expander"},
                        "gpio",
                        3,
                        -1,
                        "no chip is labelled as the Raspberry Pi header's (pinctrl-bcm2835, "
                        "pinctrl-bcm2711 or pinctrl-rp1); "},
        GpioListingCase{"MissingChip",
                        {kHeaderLabel},
                        "gpio:gpiochip4:11,8,10,9",
                        3,
                        -1,
                        "there is no GPIO chip gpiochip4"},
        GpioListingCase{"LineBeyondTheChip",
                        {kHeaderLabel},
                        "gpio:gpiochip0:11,8,10,60",
                        3,
                        -1,
                        "the chip has lines 0 to 57 only, not 60. Fix: name lines the chip "
                        "has"}),
    [](const auto& test) { return std::string(test.param.name); });

class EmulatedGpioFrames : public EmulatedGpioTest, public ::testing::WithParamInterface<int> {};

// The line changes the chip saw are checked against the wire's rule, and what each driver
// latched against the frame meant for it.
TEST_P(EmulatedGpioFrames, EveryDriverLatchesItsFrame) {
    const int drivers = GetParam();
    EmulatedGpioChip& chip = AddChip(kHeaderLabel, 58, drivers);

    const ProgramRun run = Kldctl({"--port", kHeaderLines, "--drivers", std::to_string(drivers),
                                   "write", std::to_string(drivers), "digit0", "3F"});

    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::uint16_t> sent(static_cast<std::size_t>(drivers), kNoOpFrame);
    sent.front() = 0x013F;  // the last driver's frame goes out first
    EXPECT_EQ(chip.LineWrites(), FrameWrites(sent));
    for (int driver = 1; driver <= drivers; ++driver) {
        SCOPED_TRACE("driver " + std::to_string(driver));
        EXPECT_EQ(chip.Chain().driver(driver).LastFrame(), driver == drivers ? 0x013F : kNoOpFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, EmulatedGpioFrames, ::testing::Values(1, 3, 16));

class EmulatedGpioScripts : public EmulatedGpioTest,
                            public ::testing::WithParamInterface<std::string> {};

// Read-backs included: a script on the emulated chip reports what it reports on the
// simulated chain.
TEST_P(EmulatedGpioScripts, ReportAsOnTheSimulatedChain) {
    const std::string& script = GetParam();
    EmulatedGpioChip& chip = AddChip(kHeaderLabel, 58, ScriptChainLength(script));
    CopyScript(script, folder);

    const ProgramRun simulated = Kldctl({"--port", "sim", "run", script});
    const ProgramRun emulated = Kldctl({"--port", kHeaderLines, "run", script});

    EXPECT_EQ(emulated.status, simulated.status) << emulated.err;
    EXPECT_EQ(emulated.out, simulated.out);
    EXPECT_EQ(emulated.err, simulated.err);
    EXPECT_GT(chip.DoutReads(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shared, EmulatedGpioScripts, ::testing::ValuesIn(ChainScripts()),
                         [](const auto& test) { return TestName(test.param); });

TEST_F(EmulatedGpioTest, ALineHeldByTheKernelIsNamedWithItsHolder) {
    EmulatedGpioChip& chip = AddChip(kHeaderLabel);
    chip.Hold(9, "spi0 CS0");

    const ProgramRun run = Kldctl({"--port", kHeaderLines, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot be used: its lines are held elsewhere: DOUT (line 9) by spi0 "
                           "CS0. Fix: stop the program or driver that holds them"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(chip.LineWrites(), std::vector<std::uint8_t>{});
}

TEST_F(EmulatedGpioTest, ARefusedChipEndsTheRunWithTheReasonAndTheFix) {
    EmulatedGpioChip& chip = AddChip(kHeaderLabel);
    const Refusal refusal("/dev/gpiochip0");
    const AsUser user;  // root is given another fix

    const ProgramRun run = Kldctl({"--port", kHeaderLines, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 3);
    // Group advice is for users; root is refused for other reasons.
    EXPECT_NE(run.err.find(geteuid() == 0
                               ? "cannot be used: no permission to open the chip gpiochip0. Fix: "
                                 "check what denies root the chip"
                               : "cannot be used: no permission to open the chip gpiochip0. Fix: "
                                 "add your user to the gpio group: sudo adduser $USER gpio"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(chip.LineWrites(), std::vector<std::uint8_t>{});
}

// The expander unplugged in the middle of the first frame: no line change after it
// reaches the chain, the report bails out and the status says the port failed.
TEST_F(EmulatedGpioTest, AChipThatVanishesEndsTheRunAsAPortFailure) {
    EmulatedGpioChip& chip = AddChip(kHeaderLabel);
    chip.VanishAfterWrites(20);

    const ProgramRun run =
        Kldctl({"--port", kHeaderLines, "run", "-"}, "write 1 digit0 3F\nread 1 digit0 == 3F\n");

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.find("ok 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bail out!"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("setting the lines failed (No such device); the chip went away, and "
                           "the write did not reach the chain. Fix: connect the GPIO chip again"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(chip.LineWrites().size(), 20u);
}

}  // namespace
}  // namespace kld::testing
