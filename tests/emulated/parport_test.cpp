// kldctl through the installed libieee1284 on emulated parallel ports: the library lists
// them from /proc, opens /dev/parportN and drives them with ppdev ioctls, which the
// emulated port answers with a simulated chain on its pins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "tests/emulated/emulated_fixture.h"
#include "tests/support/device_testbed.h"
#include "tests/support/emulated_parport.h"

namespace kld::testing {
namespace {

class EmulatedParportTest : public EmulatedDeviceTest {
protected:
    ~EmulatedParportTest() override {
        for (const auto& port : ports) {
            EXPECT_EQ(port->UnknownRequests(), std::vector<unsigned long>{})
                << port->Device() << " was asked for an ioctl it does not emulate";
        }
    }

    EmulatedParport& AddPort(std::uint16_t base, int drivers = 1) {
        ports.push_back(std::make_unique<EmulatedParport>(testbed, static_cast<int>(ports.size()),
                                                          base, drivers));
        return *ports.back();
    }

    std::vector<std::unique_ptr<EmulatedParport>> ports;
};

struct ListingCase {
    const char* name;
    std::vector<std::uint16_t> bases;
    std::vector<std::string> port;
    int status;
    int driven;  // the port whose chain takes the frame, or -1
    const char* error;
    friend void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }
};

class EmulatedParportListing : public EmulatedParportTest,
                               public ::testing::WithParamInterface<ListingCase> {};

TEST_P(EmulatedParportListing, TheLibraryListsThePortsAndTheRunDrivesTheOneChosen) {
    const ListingCase& c = GetParam();
    // Without emulated ports the library sees the machine's own list, and guesses a port at
    // each legacy address only when there is none.
    if (c.bases.empty() && std::filesystem::exists("/proc/sys/dev/parport")) {
        GTEST_SKIP() << "this machine's kernel lists parallel ports, so the library guesses none";
    }
    for (const std::uint16_t base : c.bases) {
        AddPort(base);
    }

    std::vector<std::string> arguments = c.port;
    arguments.insert(arguments.end(), {"write", "1", "digit0", "3F"});

    const ProgramRun run = Kldctl(arguments);

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    ExpectDigit0WrittenOnlyThrough(ports, c.driven, FrameWrites({0x013F}));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, EmulatedParportListing,
    ::testing::Values(
        ListingCase{"Lpt1ByAddress", {0x378}, {"--port", "lpt", "--lpt", "1"}, 0, 0, ""},
        ListingCase{"Lpt2BesideLpt1", {0x378, 0x278}, {"--port", "lpt", "--lpt", "2"}, 0, 1, ""},
        ListingCase{"ByDeviceFile", {0x378, 0x278}, {"--port", "lpt:/dev/parport1"}, 0, 1, ""},
        ListingCase{"ByBaseAddress", {0x3BC}, {"--port", "lpt:0x3BC"}, 0, 0, ""},
        ListingCase{"TheRealPortWithoutBeingAsked", {0x378}, {}, 0, 0, ""},
        ListingCase{"Lpt1Missing",
                    {0x278},
                    {"--port", "lpt", "--lpt", "1"},
                    3,
                    -1,
                    "kldctl: LPT1 378h cannot be used: this computer has no parallel port at "
                    "378h (the system lists one parallel port, /dev/parport0 at 278h)"},
        ListingCase{"GuessedAddress",
                    {},
                    {"--port", "lpt:0x3BC"},
                    3,
                    -1,
                    "kldctl: the parallel port at 3BCh cannot be used: the system lists no "
                    "parallel port at 3BCh (the port library only guesses one at that legacy "
                    "address; the system lists no parallel port). Fix: this computer has no "
                    "parallel port the system lists: kldctl ports shows what it has; drive the "
                    "chain through an FTDI adapter (--port ftdi) or GPIO lines (--port gpio), or "
                    "rehearse on the simulated chain (--port sim); if this computer has a "
                    "parallel port there, load the parallel-port drivers: sudo modprobe "
                    "parport_pc ppdev; or name a port the system lists (kldctl ports shows "
                    "them)."},
        ListingCase{"DevPortItself",
                    {},
                    {"--port", "lpt:/dev/port"},
                    3,
                    -1,
                    "kldctl: the parallel port /dev/port cannot be used: the system lists no "
                    "such parallel port"},
        ListingCase{"DeviceFileMissing",
                    {0x378},
                    {"--port", "lpt:/dev/parport3"},
                    3,
                    -1,
                    "the system lists no such parallel port (the system lists one parallel "
                    "port, /dev/parport0 at 378h)"}),
    [](const auto& test) { return std::string(test.param.name); });

// unlisted=yes from a user who is not root: refused as a fault of the command line, before
// the port library is asked for anything.
TEST_F(EmulatedParportTest, UnlistedFromAUserIsAUsageError) {
    EmulatedParport& port = AddPort(0xE010);
    const AsUser user;

    const ProgramRun run =
        Kldctl({"--port", "lpt:base=0xE010,unlisted=yes", "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err,
              "kldctl: the I/O address E010h (unlisted=yes) cannot be used: unlisted=yes lets root "
              "alone drive an address the system does not list as a parallel port, and this "
              "program does not run as root. Fix: name a port the system lists (kldctl ports "
              "shows them), or load the parallel-port drivers so that the system lists it: sudo "
              "modprobe parport_pc ppdev.\n");
    EXPECT_EQ(port.LineWrites(), std::vector<std::uint8_t>{});
}

// Root on a port the system lists: unlisted=yes changes nothing of the run but what it
// says, on standard error and in the report. (A card's address, where the library guesses
// nothing: this machine's own I/O ports stay out of reach whatever the emulation does.)
TEST_F(EmulatedParportTest, UnlistedOnAListedPortIsSaidInTheReport) {
    EmulatedParport& port = AddPort(0xE010);

    const ProgramRun run =
        Kldctl({"--port", "lpt:base=0xE010,unlisted=yes", "run", "-"}, "write 1 digit0 3F\n");

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string caution =
        "--port lpt:base=0xE010,unlisted=yes drives the I/O address E010h whether or not the "
        "system lists a parallel port there";
    EXPECT_EQ(run.err, "kldctl: " + caution + ".\n");
    EXPECT_EQ(run.out, "TAP version 13\n1..0\n# " + caution + "\n");
    EXPECT_EQ(port.LineWrites(), FrameWrites({0x013F}));
}

class EmulatedParportReadBack : public EmulatedParportTest,
                                public ::testing::WithParamInterface<int> {};

// Each driver holds a value of its own, so a read that samples the wrong driver, the wrong
// bits or the wrong status bit gets another value.
TEST_P(EmulatedParportReadBack, ReadsBackWhatEachDriverHolds) {
    const int drivers = GetParam();
    EmulatedParport& port = AddPort(0x378, drivers);
    std::string script = "drivers " + std::to_string(drivers) + "\n";
    std::string expected = "TAP version 13\n1.." + std::to_string(drivers) + "\n";
    const auto value = [](int driver) {
        std::array<char, 4> text{};
        std::snprintf(text.data(), text.size(), "%02X", (0xA5 ^ (driver * 0x11)) & 0xFF);
        return std::string(text.data());
    };
    for (int driver = 1; driver <= drivers; ++driver) {
        script += "write " + std::to_string(driver) + " intensity " + value(driver) + "\n";
    }
    for (int driver = 1; driver <= drivers; ++driver) {
        const std::string line =
            "read " + std::to_string(driver) + " intensity == " + value(driver);
        script += line + "\n";
        expected += "ok " + std::to_string(driver) + " - " + line + "\n";
    }

    const ProgramRun run = Kldctl({"--port", "lpt:/dev/parport0", "run", "-"}, script);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(port.StatusReads(), 8 * drivers);
    // The write frames, then for every read a request stream and a read-out stream.
    EXPECT_EQ(port.LineWrites().size(), static_cast<std::size_t>(drivers * (32 * drivers + 3) +
                                                                 drivers * (64 * drivers + 5)));
}

INSTANTIATE_TEST_SUITE_P(Chains, EmulatedParportReadBack, ::testing::Values(1, 3, 16));

// DOUT on the wrong status bit, as a miswired cable or a wrong answer of the emulated
// status ioctl gives: the read-back sees it.
TEST_F(EmulatedParportTest, ADoutOnAnotherStatusBitFailsTheReadBack) {
    EmulatedParport& port = AddPort(0x378);
    port.SetDoutStatusBit(4);

    const ProgramRun run = Kldctl({"--port", "lpt:/dev/parport0", "run", "-"},
                                  "write 1 digit0 3F\nread 1 digit0 == 3F\n");

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out,
              "TAP version 13\n1..1\nnot ok 1 - read 1 digit0 == 3F\n"
              "# line 2: read 1 digit0 == 3F: expected 3F, got FF\n");
}

struct VanishCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string script;
    int vanishAfter;        // data writes
    const char* register_;  // the register whose access finds the port gone
};

class EmulatedParportVanishing : public EmulatedParportTest,
                                 public ::testing::WithParamInterface<VanishCase> {};

// The adapter unplugged during a run: a write alone cannot tell (the library's data write
// returns nothing), so the check after the frame or the next read finds it; the run ends
// as a port failure that says what happened, and claims no success.
TEST_P(EmulatedParportVanishing, EndsTheRunAsAPortFailureThatSaysTheDeviceWentAway) {
    const VanishCase& c = GetParam();
    EmulatedParport& port = AddPort(0x378);
    port.VanishAfterWrites(c.vanishAfter);
    std::vector<std::string> arguments{"--port", "lpt:/dev/parport0"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const ProgramRun run = Kldctl(arguments, c.script);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.find("ok "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("kldctl: the parallel port /dev/parport0 cannot be used: the device "
                           "went away during the run: its " +
                           std::string(c.register_) + " no longer answers"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Fix: connect the adapter again or load its drivers again (sudo "
                           "modprobe parport_pc ppdev), then run again."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("not available on this system"), std::string::npos) << run.err;
    EXPECT_EQ(port.LineWrites().size(), static_cast<std::size_t>(c.vanishAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EmulatedParportVanishing,
    ::testing::Values(
        VanishCase{"OneWrite", {"write", "1", "digit0", "3F"}, "", 20, "data register"},
        VanishCase{"WriteOnlyScript",
                   {"run", "-"},
                   "write 1 digit0 3F\nwrite 1 digit1 3F\nwrite 1 digit2 3F\n",
                   35 + 20,
                   "data register"},
        VanishCase{"DuringARead",
                   {"run", "-"},
                   "write 1 digit0 3F\nread 1 digit0 == 3F\nread 1 digit1 == 00\n",
                   35 + 20,
                   "status register"}),
    [](const auto& test) { return std::string(test.param.name); });

// A script that reports its tests: the report bails out, so no test is counted as passed.
TEST_F(EmulatedParportTest, AVanishedDeviceBailsOutOfTheReport) {
    EmulatedParport& port = AddPort(0x378);
    port.VanishAfterWrites(35 + 20);

    const ProgramRun run = Kldctl({"--port", "lpt:/dev/parport0", "run", "-"},
                                  "write 1 digit0 3F\nwrite 1 digit1 3F\n"
                                  "read 1 digit0 == 3F\nread 1 digit1 == 3F\n");

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.find("ok 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bail out!"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("the parallel port /dev/parport0 cannot be used"), std::string::npos)
        << run.err;
    EXPECT_EQ(port.LineWrites().size(), 55u);
}

}  // namespace
}  // namespace kld::testing
