// The GPIO port against a fake libgpiod with the simulated chain behind it: no GPIO
// hardware takes part in these tests.
#include "ports/gpio_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "protocol/wire.h"
#include "tests/support/adapter_cases.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/recording_port.h"

namespace kld {
namespace {

using testing::ChainLink;
using testing::ExpectMentions;
using testing::FakeGpio;
using testing::FakeTime;
using testing::RoundTrip;

// Runs the GPIO port against a fake libgpiod whose lines drive the simulated chain, and checks the
// registers in the chain as well as the requests, line sets and opened paths that the fake counts.
// A test describes the chips, and where the chain is wired, before it builds a port, because the
// constructor already picks the chip and requests the lines. Register accesses then go from a link
// through the port, in some tests with a wrapper between them that counts or disturbs the writes.
// Derived fixtures supply tables of failing set-ups and of ways to name a chip.
class GpioOnFakeChip : public ::testing::Test {
protected:
    // Builds a port that must fail and returns its error text, after checking that neither a chip
    // nor the output lines stay taken. An unexpected success is recorded as a failure and gives an
    // empty text; the port is then already destroyed, as it lives only inside the try block.
    std::string FailureOf(const GpioSelection& selection) {
        try {
            GpioPort port(selection, gpio);
        } catch (const PortError& error) {
            EXPECT_EQ(gpio.opened, 0) << "a failed open leaves no chip open";
            EXPECT_FALSE(gpio.outputsHeld) << "a failed open releases its lines";
            return error.what();
        }
        ADD_FAILURE() << "the open reported no error";
        return {};
    }

    // Declared before the fake, which is built from it and so must not outlive it.
    sim::DriverChain chain{wire::kMaxDrivers};
    FakeTime time;
    FakeGpio gpio{chain};
};

class GpioRoundTripOnFakeChip : public GpioOnFakeChip,
                                public ::testing::WithParamInterface<RoundTrip> {};

// One request of the four lines for the whole run and one bulk set per port write.
TEST_P(GpioRoundTripOnFakeChip, ReadBackReturnsWhatWasWritten) {
    const RoundTrip c = GetParam();
    chain.SetDrivers(c.drivers);
    GpioPort port({}, gpio);
    // Sits between link and port, so that the number of port writes can be compared with the
    // number of sets the fake saw.
    RecordingPort recorder(port);
    ChainLink link(recorder, time);
    for (const int driver : {1, c.drivers, (c.drivers + 1) / 2}) {
        // A value that differs by driver: driver 1 gets 0xC3 ^ 0x1D = 0xDE and driver 8 gets 0xC3
        // ^ 0xE8 = 0x2B. For driver 16 the product is 0x1D0, and the cast keeps the low byte of
        // the result, 0x13.
        const auto value = static_cast<std::uint8_t>(0xC3 ^ (driver * 29));
        link.SetUp(c.drivers, driver, c.fast);
        link.Write(wire::reg::kDecodeMode, value);
        EXPECT_EQ(chain.driver(driver).Registers().decodeMode, value) << driver;
        EXPECT_EQ(link.Read(wire::reg::kDecodeMode), value) << "driver " << driver;
    }
    // Checked after all three drivers, so a port that requested its lines again for an access
    // would show a higher count.
    EXPECT_EQ(gpio.requests, 2) << "three outputs in one request, DOUT in another";
    EXPECT_EQ(gpio.bulkSets, static_cast<int>(recorder.WrittenValues().size()));
    // CLK, LOAD/CS and DIN in that order. The values of a bulk set are matched to lines by
    // position, so another order would put a level on the wrong wire.
    EXPECT_EQ(gpio.setOrder, (std::vector<unsigned>{11, 8, 10}));
    EXPECT_EQ(gpio.input, 9u);
}

INSTANTIATE_TEST_SUITE_P(FakeChain, GpioRoundTripOnFakeChip, testing::RoundTrips(),
                         testing::RoundTripName);

TEST_F(GpioOnFakeChip, NamedChipAndLinesCarryTheChain) {
    gpio.chips = {{"gpiochip0", "INT34C5:00", 360, 0, {}}, {"gpiochip1", "ftdi-cbus", 8, 0, {}}};
    // The index of the chip in the list above that the chain hangs on; the wiring gives its CLK,
    // LOAD/CS, DIN and DOUT lines.
    gpio.wired = 0;
    gpio.wiring = {3, 4, 5, 6};
    chain.SetDrivers(2);
    // Four names for one chip: its name, its device file, its number and its label. The port is
    // local to the loop body, so its lines are released before the next name is tried.
    for (const char* chipName : {"gpiochip0", "/dev/gpiochip0", "0", "INT34C5:00"}) {
        GpioPort port({chipName, {3, 4, 5, 6}}, gpio);
        ChainLink link(port, time);
        link.SetUp(2, 2, true);
        link.Write(wire::reg::kIntensity, 0x09);
        EXPECT_EQ(link.Read(wire::reg::kIntensity), 0x09) << chipName;
    }
}

TEST_F(GpioOnFakeChip, OutputsStartAtIdleAndDoutIsStatusBitFive) {
    chain.SetDrivers(1);
    GpioPort port({}, gpio);
    EXPECT_EQ(gpio.bulkSets, 0) << "the request itself sets the idle level";
    // The chain sees LOAD/CS high and CLK, DIN low from the request on.
    chain.Drive(wire::kLoadCs);  // no change: a rising LOAD/CS now would latch
    EXPECT_EQ(chain.LatchCount(), 0u);
    // The whole byte is compared, so no status bit other than DOUT's may be set.
    EXPECT_EQ(port.Read(), chain.Dout() ? wire::kDoutStatus : 0);
}

// The default finds the header's chip by its label, whichever Raspberry Pi it is.
TEST_F(GpioOnFakeChip, DefaultFindsTheHeaderChipByLabel) {
    for (const char* label : GpioPort::kHeaderLabels) {
        // The header's chip is deliberately second in the list and numbered 4, so a port that took
        // the first chip, or number 0, would miss the chain, which is wired to index 1.
        gpio.chips = {{"gpiochip0", "raspberrypi-exp-gpio", 8, 0, {}},
                      {"gpiochip4", label, 54, 0, {}}};
        gpio.wired = 1;
        chain.SetDrivers(1);
        GpioPort port({}, gpio);
        ChainLink link(port, time);
        link.SetUp(1, 1, true);
        link.Write(wire::reg::kDigit0, 0x7E);
        EXPECT_EQ(link.Read(wire::reg::kDigit0), 0x7E) << label;
    }
}

// The chips of a board, a selection that cannot be satisfied on it, and the parts its message must
// contain.
struct GpioFailureCase {
    const char* name;
    std::vector<FakeGpio::Chip> chips;
    GpioSelection selection;
    std::vector<std::string> mentions;  // the chip and lines, the reason, the fix
};

// Found by the test framework through the argument's type; failed cases then print their name
// instead of raw bytes.
void PrintTo(const GpioFailureCase& c, std::ostream* out) { *out << c.name; }

class GpioFailureOnFakeChip : public GpioOnFakeChip,
                              public ::testing::WithParamInterface<GpioFailureCase> {};

TEST_P(GpioFailureOnFakeChip, NamesTheLinesTheReasonAndTheFix) {
    const GpioFailureCase& c = GetParam();
    // Replaces the fake's chips before FailureOf builds the port, which looks them up in its
    // constructor.
    gpio.chips = c.chips;
    ExpectMentions(FailureOf(c.selection), c.mentions);
}

// A chip is given by its name, label, number of lines, the error an open meets (0 for none) and
// the lines already held, each with its holder.
const FakeGpio::Chip kPi4{"gpiochip0", "pinctrl-bcm2711", 58, 0, {}};
const FakeGpio::Chip kOther{"gpiochip1", "INT34C5:00", 360, 0, {}};

INSTANTIATE_TEST_SUITE_P(
    FakeBoard, GpioFailureOnFakeChip,
    ::testing::Values(
        GpioFailureCase{"NoHeaderChip",
                        {kOther},
                        {},
                        {"The GPIO lines 11,8,10,9", "the Raspberry Pi header",
                         "pinctrl-bcm2835, pinctrl-bcm2711 or pinctrl-rp1",
                         "gpiochip1 [INT34C5:00] with 360 lines", "gpio:CHIP:CLK,LOAD,DIN,DOUT"}},
        GpioFailureCase{"NoChipAtAll", {}, {}, {"this system has no GPIO chip"}},
        GpioFailureCase{"NoSuchChip",
                        {kPi4, kOther},
                        {"gpiochip7", {1, 2, 3, 4}},
                        {"1,2,3,4", "chip gpiochip7", "there is no GPIO chip gpiochip7",
                         "gpiochip0 [pinctrl-bcm2711] with 58 lines",
                         "Fix: name a GPIO chip the system lists (kldctl ports shows them)"}},
        GpioFailureCase{"NoPermission",
                        {{"gpiochip0", "pinctrl-bcm2711", 58, EACCES, {}}},
                        {"gpiochip0", {11, 8, 10, 9}},
                        {"no permission to open the chip gpiochip0", "adduser $USER gpio",
                         "60-kld-testbench.rules"}},
        GpioFailureCase{"NoPermissionToFindTheHeader",
                        {{"gpiochip0", "pinctrl-bcm2711", 58, EACCES, {}}},
                        {},
                        {"no permission to open /dev/gpiochip0", "adduser $USER gpio",
                         "udevadm control --reload"}},
        GpioFailureCase{
            "LinesHeldBySpi",
            {{"gpiochip0", "pinctrl-bcm2711", 58, 0, {{8, "spi0 CS0"}}}},
            {},
            {"gpiochip0", "held elsewhere", "LOAD/CS (line 8) by spi0 CS0", "dtparam=spi=off"}},
        GpioFailureCase{"DoutHeld",
                        {{"gpiochip0", "pinctrl-bcm2711", 58, 0, {{9, "other-tool"}}}},
                        {},
                        {"DOUT (line 9) by other-tool"}},
        GpioFailureCase{"LineBeyondTheChip",
                        {kPi4, {"gpiochip1", "raspberrypi-exp-gpio", 8, 0, {}}},
                        {"gpiochip1", {1, 2, 3, 8}},
                        {"gpiochip1", "lines 0 to 7 only, not 8", "name lines the chip has"}}),
    [](const ::testing::TestParamInfo<GpioFailureCase>& param) { return param.param.name; });

// One spelling of a chip in the port text, with either the device file it must open or the refusal
// it must cause.
struct ChipTextCase {
    const char* name;
    std::string chip;                   // as the port text names it; kOwnFile: a file of ours
    const char* opened;                 // the device file opened, or null when refused
    std::vector<std::string> mentions;  // for a refusal: the path, what it is, the fix
    friend void PrintTo(const ChipTextCase& c, std::ostream* out) { *out << c.name; }
};

// Stands in the table for a path known only at run time; the test swaps it for the real one, both
// in the chip's name and in the expected mentions.
constexpr const char* kOwnFile = "<a file of the test's own>";

class GpioChipText : public GpioOnFakeChip, public ::testing::WithParamInterface<ChipTextCase> {
protected:
    // The file is written for every case, although only the RegularFile row names it.
    void SetUp() override { std::ofstream(ownFile_) << "not a chip\n"; }
    void TearDown() override { std::filesystem::remove(ownFile_); }

    // The case name is part of the path, so cases running side by side do not remove each other's
    // file. The parameter is already set when the fixture is constructed, which allows its use in
    // a member initializer.
    const std::string ownFile_ = (std::filesystem::temp_directory_path() /
                                  ("gpio-chip-text-" + std::string(GetParam().name)))
                                     .string();
};

// A chip is one the system lists, named by its name, number or label, or by a path that is
// its character device. Any other path is looked at, never opened (a watchdog that an open
// arms, a password file reached through /dev/..), and refused as a fault of the port text.
TEST_P(GpioChipText, OpensOnlyTheNodeOfAChipTheSystemLists) {
    const ChipTextCase& c = GetParam();
    gpio.chips = {kPi4, kOther};
    const std::string chip = c.chip == kOwnFile ? ownFile_ : c.chip;
    try {
        GpioPort port({chip, {3, 4, 5, 6}}, gpio);
        // Reached only if the constructor did not throw, which is right just for rows that name a
        // file to open.
        EXPECT_NE(c.opened, nullptr) << chip << " was opened";
    } catch (const PortTextError& error) {
        EXPECT_EQ(c.opened, nullptr) << error.what();
        for (const std::string& mention : c.mentions) {
            ExpectMentions(error.what(), {mention == kOwnFile ? ownFile_ : mention});
        }
        ExpectMentions(error.what(), {"The GPIO lines 3,4,5,6 (CLK, LOAD/CS, DIN, DOUT) of chip " +
                                          chip + " cannot be used",
                                      "gpiochip0 [pinctrl-bcm2711] with 58 lines",
                                      "Fix: name a GPIO chip the system lists"});
    }
    // The list must match exactly, for refusals and successes alike: a refused path leaves it
    // empty, and finding gpiochip1 by number or label opens that one file and no other on the way.
    EXPECT_EQ(gpio.openedPaths, c.opened != nullptr ? std::vector<std::string>{c.opened}
                                                    : std::vector<std::string>{});
}

// The first three rows reach the second chip in the list by different names. A path that is no
// chip is described by what it is, while a bare word such as watchdog is only compared with the
// listed chips and is reported as unknown.
INSTANTIATE_TEST_SUITE_P(
    FakeBoard, GpioChipText,
    ::testing::Values(
        ChipTextCase{"Name", "gpiochip1", "/dev/gpiochip1", {}},
        ChipTextCase{"Number", "1", "/dev/gpiochip1", {}},
        ChipTextCase{"Label", "INT34C5:00", "/dev/gpiochip1", {}},
        ChipTextCase{"DeviceFile", "/dev/gpiochip0", "/dev/gpiochip0", {}},
        ChipTextCase{"PasswordFileThroughDev",
                     "/dev/../../etc/passwd",
                     nullptr,
                     {"/dev/../../etc/passwd is a regular file, not a GPIO chip"}},
        ChipTextCase{"RegularFile", kOwnFile, nullptr, {kOwnFile, "is a regular file"}},
        ChipTextCase{"OtherCharacterDevice",
                     "/dev/null",
                     nullptr,
                     {"/dev/null is a character device (1:3) that is not a GPIO chip"}},
        ChipTextCase{"Folder", "/dev/", nullptr, {"/dev/ is a folder, not a GPIO chip"}},
        ChipTextCase{"NoSuchFile",
                     "/dev/gpiochip9",
                     nullptr,
                     {"there is no GPIO chip /dev/gpiochip9 (No such file or directory)"}},
        ChipTextCase{
            "AnotherDevicesName", "watchdog", nullptr, {"there is no GPIO chip watchdog;"}}),
    [](const ::testing::TestParamInfo<ChipTextCase>& param) { return param.param.name; });

// A chip that goes away (a USB GPIO expander pulled out) in the middle of a write: the
// write fails at once with the lines named, and the next access requests them again.
TEST_F(GpioOnFakeChip, ChipLostInTheMiddleOfAWriteIsReportedAndTakenAgainLater) {
    chain.SetDrivers(3);
    GpioPort port({}, gpio);
    ChainLink link(port, time);
    link.SetUp(3, 3, true);
    link.Write(wire::reg::kShutdown, 0x01);
    // Restarts the count so that it covers only what goes through the second link below.
    gpio.bulkSets = 0;

    // Passes port accesses on and takes the chip away just before the 40th write, so 39 writes
    // reach the fake and the 40th meets the missing chip. The equality makes this happen once.
    // Both references are borrowed from the test.
    struct UnplugAfter final : PortIo {
        UnplugAfter(PortIo& inner, FakeGpio& fake) : port(inner), gpio(fake) {}
        void Write(std::uint8_t value) override {
            if (++writes == 40) {
                gpio.Unplug();
            }
            port.Write(value);
        }
        std::uint8_t Read() override { return port.Read(); }
        PortIo& port;
        FakeGpio& gpio;
        int writes = 0;
    } unplugging(port, gpio);
    // A second link on the same port, through the wrapper. The first link keeps its direct way to
    // the port and is used again once the chip is gone.
    ChainLink cut(unplugging, time);
    cut.SetUp(3, 3, true);
    try {
        cut.Write(wire::reg::kShutdown, 0x00);
        FAIL() << "the lost chip was not reported";
    } catch (const PortError& error) {
        ExpectMentions(error.what(), {"The GPIO lines 11,8,10,9", "gpiochip0", "went away",
                                      "the next port access requests the lines again"});
    }
    // SetUp's writes, if it makes any, count on both sides, so the number fits wherever in the
    // access the cut falls. A port that tried again after the loss would not change it, but one
    // that lost or doubled a write before it would.
    EXPECT_EQ(gpio.bulkSets, 39);
    EXPECT_EQ(gpio.opened, 0);
    // This goes past the wrapper, so the error comes from the port itself, which must try to take
    // the chip again and report that it is still missing.
    EXPECT_THROW(link.Write(wire::reg::kShutdown, 0x00), PortError) << "still gone";

    gpio.present = true;
    // The same port takes its lines again within this write. The register was set to 0x01 before
    // the chip went away, so reading 0x00 shows that the new write arrived.
    link.Write(wire::reg::kShutdown, 0x00);
    EXPECT_EQ(link.Read(wire::reg::kShutdown), 0x00);
    EXPECT_EQ(chain.driver(3).Registers().shutdown, 0x00);
}

}  // namespace
}  // namespace kld
