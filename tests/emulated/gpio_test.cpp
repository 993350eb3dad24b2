// kldctl through the installed libgpiod on emulated GPIO chips: the library opens
// /dev/gpiochipN, reads chip and line info, requests the lines and sets and reads their
// values with the GPIO ioctls, which the emulated chip answers with a simulated chain on
// four of its lines.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/emulated/emulated_fixture.h"
#include "tests/emulated/emulated_kinds.h"
#include "tests/support/emulated_gpio.h"

namespace kld::testing {
namespace {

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
                        2,
                        -1,
                        "there is no GPIO chip gpiochip4"},
        GpioListingCase{
            "ByDeviceFile", {"gpio-expander", kHeaderLabel}, "gpio:chip=/dev/gpiochip1", 0, 1, ""},
        GpioListingCase{"PasswordFileThroughDev",
                        {kHeaderLabel},
                        "gpio:chip=/dev/../../etc/passwd",
                        2,
                        -1,
                        "of chip /dev/../../etc/passwd cannot be used: "},
        GpioListingCase{"OtherCharacterDevice",
                        {kHeaderLabel},
                        "gpio:chip=/dev/null",
                        2,
                        -1,
                        "/dev/null is a character device (1:3) that is not a GPIO chip; the "
                        "chips here are gpiochip0 [pinctrl-bcm2711] with 58 lines. Fix: name a "
                        "GPIO chip the system lists"},
        GpioListingCase{"LineBeyondTheChip",
                        {kHeaderLabel},
                        "gpio:gpiochip0:11,8,10,60",
                        3,
                        -1,
                        "the chip has lines 0 to 57 only, not 60. Fix: name lines the chip "
                        "has"}),
    [](const auto& test) { return std::string(test.param.name); });

// A path that is no GPIO chip is looked at and refused, never opened: the file itself sees
// no open at all. It is reached from /dev by .., which the test bed's /dev leads to as the
// machine's /dev leads to /etc/passwd.
TEST_F(EmulatedGpioTest, APathThatIsNoChipIsNeverOpened) {
    AddChip(kHeaderLabel);
    const std::filesystem::path file = folder / "passwd";
    std::ofstream(file) << "root:x:0:0:root:/root:/bin/sh\n";
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(inotify_add_watch(opens, file.c_str(), IN_OPEN), 0);
    const std::string path = "/dev/../" + folder.filename().string() + "/passwd";

    const ProgramRun run = Kldctl({"--port", "gpio:chip=" + path, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 2) << run.err;
    // The test bed shows every file under its /dev as a character device.
    EXPECT_NE(run.err.find(path + " is a character device (0:0) that is not a GPIO chip"),
              std::string::npos)
        << run.err;
    char events[4096];
    EXPECT_LT(read(opens, events, sizeof events), 0) << "the file was opened";
    close(opens);
    EXPECT_EQ(chips[0]->LineWrites(), std::vector<std::uint8_t>{});
}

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
