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
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "tests/emulated/emulated_fixture.h"
#include "tests/emulated/script_files.h"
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
        ListingCase{"DeviceFileMissing",
                    {0x378},
                    {"--port", "lpt:/dev/parport3"},
                    3,
                    -1,
                    "the system lists no such parallel port (the system lists one parallel "
                    "port, /dev/parport0 at 378h)"}),
    [](const auto& test) { return std::string(test.param.name); });

struct FrameCase {
    int drivers;
    std::string driver;  // as kldctl takes it: a number, or all
    friend void PrintTo(const FrameCase& c, std::ostream* out) {
        *out << c.drivers << " drivers, driver " << c.driver;
    }
};

class EmulatedParportFrames : public EmulatedParportTest,
                              public ::testing::WithParamInterface<FrameCase> {};

// The writes the port saw are checked against the wire's rule, and what each driver of
// the chain latched against the frame meant for it.
TEST_P(EmulatedParportFrames, EveryDriverLatchesItsFrame) {
    const FrameCase& c = GetParam();
    EmulatedParport& port = AddPort(0x378, c.drivers);

    const ProgramRun run = Kldctl({"--port", "lpt:/dev/parport0", "--drivers",
                                   std::to_string(c.drivers), "write", c.driver, "digit0", "3F"});

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const bool all = c.driver == "all";
    const int current = all ? 0 : std::stoi(c.driver);
    std::vector<std::uint16_t> sent;
    for (int driver = c.drivers; driver >= 1; --driver) {
        sent.push_back(all || driver == current ? 0x013F : kNoOpFrame);
    }
    EXPECT_EQ(port.LineWrites(), FrameWrites(sent));
    for (int driver = 1; driver <= c.drivers; ++driver) {
        SCOPED_TRACE("driver " + std::to_string(driver));
        const sim::Driver& latched = port.Chain().driver(driver);
        const bool addressed = all || driver == current;
        EXPECT_EQ(latched.LastFrame(), addressed ? 0x013F : kNoOpFrame);
        EXPECT_EQ(latched.Registers().digits[0], addressed ? 0x3F : 0x00);
    }
    EXPECT_EQ(port.Chain().LatchCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Chains, EmulatedParportFrames,
                         ::testing::Values(FrameCase{1, "1"}, FrameCase{3, "2"},
                                           FrameCase{3, "all"}, FrameCase{16, "1"},
                                           FrameCase{16, "16"}, FrameCase{16, "all"}));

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

struct RefusalCase {
    const char* port;
    bool user;  // kldctl runs as a user, or as root
    std::string message;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) {
        *out << c.port << (c.user ? " as a user" : " as root");
    }
};

class EmulatedParportRefused : public EmulatedParportTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

// The library lists a port whose device file it could not open without the file's name;
// the message still names the file, the missing permission and the fix for who runs it.
TEST_P(EmulatedParportRefused, ARefusedDeviceEndsTheRunWithTheReasonAndTheFix) {
    const RefusalCase& c = GetParam();
    EmulatedParport& port = AddPort(0x378);
    const Refusal refusal("/dev/parport0");
    std::optional<AsUser> user;
    if (c.user) {
        user.emplace();
    }

    const ProgramRun run = Kldctl({"--port", c.port, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("kldctl: ") + c.message + "\n");
    EXPECT_EQ(port.LineWrites(), std::vector<std::uint8_t>{});
}

constexpr const char* kGroupFix =
    "no permission to use /dev/parport0. Fix: add your user to the lp group: sudo adduser "
    "$USER lp, then log in again.";
constexpr const char* kRootFix =
    "no permission to use /dev/parport0. Fix: check what denies root the device (ls -l "
    "/dev/parport0, the security policy).";

INSTANTIATE_TEST_SUITE_P(
    ByFileAndByAddress, EmulatedParportRefused,
    ::testing::Values(
        RefusalCase{"lpt:/dev/parport0", true,
                    "the parallel port /dev/parport0 cannot be used: " + std::string(kGroupFix)},
        RefusalCase{"lpt", true, "LPT1 378h cannot be used: " + std::string(kGroupFix)},
        RefusalCase{"lpt:/dev/parport0", false,
                    "the parallel port /dev/parport0 cannot be used: " + std::string(kRootFix)},
        RefusalCase{"lpt", false, "LPT1 378h cannot be used: " + std::string(kRootFix)}));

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

class EmulatedParportScripts : public EmulatedParportTest,
                               public ::testing::WithParamInterface<std::string> {};

// A script on the emulated port reports what it reports on the simulated chain: the same
// TAP lines and the same status. (show and display look at the simulated chain only.)
TEST_P(EmulatedParportScripts, ReportAsOnTheSimulatedChain) {
    const std::string& script = GetParam();
    AddPort(0x378, ScriptChainLength(script));
    CopyScript(script, folder);

    const ProgramRun simulated = Kldctl({"--port", "sim", "run", script});
    const ProgramRun emulated = Kldctl({"--port", "lpt:/dev/parport0", "run", script});

    EXPECT_EQ(emulated.status, simulated.status) << emulated.err;
    EXPECT_EQ(emulated.out, simulated.out);
    EXPECT_EQ(emulated.err, simulated.err);
    EXPECT_NE(simulated.out, "");
}

INSTANTIATE_TEST_SUITE_P(Shared, EmulatedParportScripts, ::testing::ValuesIn(ChainScripts()),
                         [](const auto& test) { return TestName(test.param); });

}  // namespace
}  // namespace kld::testing
