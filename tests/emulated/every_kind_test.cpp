// kldctl through each installed port library on its emulated device: what every kind must
// do alike, the frames each driver latches, the reports of the shared scripts and the
// refusal of a device the user may not open.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/emulated/emulated_fixture.h"
#include "tests/emulated/emulated_kinds.h"
#include "tests/emulated/script_files.h"

namespace kld::testing {
namespace {

struct FrameCase {
    int drivers;
    std::string driver;  // as kldctl takes it: a number, or all
    friend void PrintTo(const FrameCase& c, std::ostream* out) {
        *out << c.drivers << " drivers, driver " << c.driver;
    }
};

class EmulatedFrames : public EmulatedKindTest<std::tuple<DeviceKind, FrameCase>> {};

// The line changes the device saw are checked against the wire's rule, and what each
// driver of the chain latched against the frame meant for it.
TEST_P(EmulatedFrames, EveryDriverLatchesItsFrame) {
    const auto& [kind, c] = GetParam();
    const EmulatedChain& device = Add(kind, c.drivers);

    const ProgramRun run = Kldctl({"--port", device.port, "--drivers", std::to_string(c.drivers),
                                   "write", c.driver, "digit0", "3F"});

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const bool all = c.driver == "all";
    const int current = all ? 0 : std::stoi(c.driver);
    // The last driver's frame goes out first.
    std::vector<std::uint16_t> sent;
    for (int driver = c.drivers; driver >= 1; --driver) {
        sent.push_back(all || driver == current ? 0x013F : kNoOpFrame);
    }
    EXPECT_EQ(device.lineWrites(), kind.writesFor(sent));
    for (int driver = 1; driver <= c.drivers; ++driver) {
        SCOPED_TRACE("driver " + std::to_string(driver));
        const sim::Driver& latched = device.chain->driver(driver);
        const bool addressed = all || driver == current;
        EXPECT_EQ(latched.LastFrame(), addressed ? 0x013F : kNoOpFrame);
        EXPECT_EQ(latched.Registers().digits[0], addressed ? 0x3F : 0x00);
    }
    EXPECT_EQ(device.chain->LatchCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndChains, EmulatedFrames,
    ::testing::Combine(::testing::ValuesIn(Kinds()),
                       ::testing::Values(FrameCase{1, "1"}, FrameCase{3, "1"}, FrameCase{3, "2"},
                                         FrameCase{3, "3"}, FrameCase{3, "all"}, FrameCase{16, "1"},
                                         FrameCase{16, "16"}, FrameCase{16, "all"})),
    [](const auto& test) {
        const FrameCase& c = std::get<1>(test.param);
        return std::string(std::get<0>(test.param).name) + "_" + std::to_string(c.drivers) +
               "Drivers_Driver" + (c.driver == "all" ? std::string("All") : c.driver);
    });

class EmulatedScripts : public EmulatedKindTest<std::tuple<DeviceKind, std::string>> {};

// Read-backs included: a script on the emulated device reports what it reports on the
// simulated chain, the same lines and the same status.
TEST_P(EmulatedScripts, ReportAsOnTheSimulatedChain) {
    const auto& [kind, script] = GetParam();
    const EmulatedChain& device = Add(kind, ScriptChainLength(script));
    CopyScript(script, folder);

    const ProgramRun simulated = Kldctl({"--port", "sim", "run", script});
    const ProgramRun onDevice = Kldctl({"--port", device.port, "run", script});

    EXPECT_EQ(onDevice.status, simulated.status) << onDevice.err;
    EXPECT_EQ(onDevice.out, simulated.out);
    EXPECT_EQ(onDevice.err, simulated.err);
    EXPECT_NE(simulated.out, "");
    if (device.doutReads) {
        EXPECT_GT(device.doutReads(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndScripts, EmulatedScripts,
                         ::testing::Combine(::testing::ValuesIn(Kinds()),
                                            ::testing::ValuesIn(ChainScripts())),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    TestName(std::get<1>(test.param));
                         });

// The plan and the test lines of a TAP report, without its diagnostics.
std::string TestLines(const std::string& tap) {
    std::string lines;
    std::istringstream in(tap);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("1..") || line.starts_with("ok ") || line.starts_with("not ok ")) {
            lines += line + "\n";
        }
    }
    return lines;
}

class EmulatedOperator : public EmulatedKindTest<DeviceKind> {};

// The display script rehearsed on the simulated chain runs unchanged on the device: what
// only the simulated display can show, the operator at the terminal is asked, and each
// test keeps its name and its verdict.
TEST_P(EmulatedOperator, TheDisplayScriptRunsUnchangedWithTheOperatorsAnswers) {
    const DeviceKind& kind = GetParam();
    const EmulatedChain& device = Add(kind, ScriptChainLength("display.kld"));
    CopyScript("display.kld", folder);

    const ProgramRun simulated = Kldctl({"--port", "sim", "run", "display.kld"});
    TerminalRun onDevice = KldctlOnTerminal({"--port", device.port, "run", "display.kld"});
    for (const char* question :
         {"Does driver 1 show \"    004.5\"? [y/n/r] ", "Does driver 2 show \"       {3F}\"? "}) {
        ASSERT_TRUE(onDevice.WaitFor(question)) << onDevice.Screen();
        onDevice.Type("y\n");
    }
    const ProgramRun run = onDevice.Finish();

    EXPECT_EQ(simulated.status, 0) << simulated.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TestLines(run.out), TestLines(simulated.out));
    EXPECT_EQ(TestLines(run.out),
              "1..2\nok 1 - display 1 == \"    004.5\"\nok 2 - display 2 == \"       {3F}\"\n");
    EXPECT_NE(run.out.find("# line 9: show: only the simulated chain can be shown; the script "
                           "goes on\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
    // What the operator was asked about is what the device's chain holds.
    EXPECT_EQ(device.chain->driver(1).Registers().digits[1], 0x84);
    EXPECT_EQ(device.chain->driver(2).Registers().digits[0], 0x3F);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EmulatedOperator, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return std::string(test.param.name); });

const DeviceKind& Kind(std::string_view name) {
    for (const DeviceKind& kind : Kinds()) {
        if (kind.name == name) {
            return kind;
        }
    }
    throw std::invalid_argument("no device kind " + std::string(name));
}

struct RefusalCase {
    const char* name;
    const char* kind;
    const char* port;
    const char* deviceFile;
    bool user;  // kldctl runs as a user, or as root
    std::string message;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class EmulatedRefusal : public EmulatedKindTest<RefusalCase> {};

// The device file refused: the run ends before any line changes, with a message that names
// the file, the missing permission and the fix for who runs it. A parallel port's library
// lists a port it could not open without the file's name; the message names it still.
TEST_P(EmulatedRefusal, EndsTheRunWithTheReasonAndTheFix) {
    const RefusalCase& c = GetParam();
    const EmulatedChain& device = Add(Kind(c.kind), 1);
    const Refusal refusal(c.deviceFile);
    std::optional<AsUser> user;
    if (c.user) {
        user.emplace();
    }

    const ProgramRun run = Kldctl({"--port", c.port, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kldctl: " + c.message + "\n");
    EXPECT_EQ(device.lineWrites(), std::vector<std::uint8_t>{});
}

constexpr const char* kLpGroupFix =
    "no permission to use /dev/parport0. Fix: add your user to the lp group: sudo adduser "
    "$USER lp, then log in again.";
constexpr const char* kLptRootFix =
    "no permission to use /dev/parport0. Fix: check what denies root the device (ls -l "
    "/dev/parport0, the security policy).";

constexpr const char* kUdevRuleFix =
    "install the bench's udev rule 60-kld-testbench.rules (the package and cmake --install put "
    "it in lib/udev/rules.d), then run sudo udevadm control --reload && sudo udevadm trigger";

INSTANTIATE_TEST_SUITE_P(
    Devices, EmulatedRefusal,
    ::testing::Values(
        RefusalCase{"ParportFileAsUser", "Parport", "lpt:/dev/parport0", "/dev/parport0", true,
                    "the parallel port /dev/parport0 cannot be used: " + std::string(kLpGroupFix)},
        RefusalCase{"ParportAddressAsUser", "Parport", "lpt", "/dev/parport0", true,
                    "LPT1 378h cannot be used: " + std::string(kLpGroupFix)},
        RefusalCase{"ParportFileAsRoot", "Parport", "lpt:/dev/parport0", "/dev/parport0", false,
                    "the parallel port /dev/parport0 cannot be used: " + std::string(kLptRootFix)},
        RefusalCase{"ParportAddressAsRoot", "Parport", "lpt", "/dev/parport0", false,
                    "LPT1 378h cannot be used: " + std::string(kLptRootFix)},
        // A refused chip's serial cannot be read either.
        RefusalCase{"FtdiAsRoot", "Ftdi", "ftdi", "/dev/bus/usb/001/002", false,
                    "The FTDI adapter ftdi, FTDI chip (0403:6001, serial unreadable, USB bus 1 "
                    "device 2), channel A, cannot be used: no permission to use "
                    "/dev/bus/usb/001/002. Fix: " +
                        std::string(kUdevRuleFix) + ", and plug the adapter in again."},
        // Root is given another fix.
        RefusalCase{"GpioAsUser", "Gpio", "gpio:gpiochip0:11,8,10,9", "/dev/gpiochip0", true,
                    "The GPIO lines 11,8,10,9 (CLK, LOAD/CS, DIN, DOUT) of chip gpiochip0 cannot "
                    "be used: no permission to open the chip gpiochip0. Fix: add your user to "
                    "the gpio group: sudo adduser $USER gpio, then log in again; where the "
                    "system has no gpio group, " +
                        std::string(kUdevRuleFix) + "."}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kld::testing
