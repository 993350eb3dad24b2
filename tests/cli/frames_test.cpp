/*
 * Holds kldctl to the exact port traffic that SerialLink produces for the same request. Each test
 * gives one operation to both sides, the program on one recorded port and the link on another, and
 * then compares the two recordings event by event. The chains behind them must have the same
 * length and have received the same writes, or reads would return different bits and the
 * recordings would part. Clearing one recorder therefore goes with clearing the other.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "serial_link/serial_link.h"
#include "tests/cli/kldctl_fixture.h"
#include "tests/serial_link/link_fixture.h"

namespace kld::testing {
namespace {

// kldctl against the link driven as the windows drive it: the main window's write (chain
// controls set, then WriteRegister) and the utility window's read ("1" and the address's
// rightmost seven bits), each on a simulated chain of its own behind a recorder.
class FramesTest : public KldctlTest {
protected:
    // Sets both simulated chains and the reference link to one length. The program under test is
    // not reached from here and gets its length from --drivers or from the script.
    void UseChainOf(int drivers) {
        chain.SetDrivers(drivers);
        referenceChain_.SetDrivers(drivers);
        link_.SetDrivers(drivers);
    }
    // Driver 0 stands for all: global write is switched on and the current driver is set to 1, as
    // 0 names no driver. Any other number switches global write off again, since the link keeps
    // the setting from the call before.
    void WindowWrite(int driver, std::uint8_t address, std::uint8_t data) {
        link_.SetGlobalWrite(driver == 0);
        link_.SetCurrentDriver(driver == 0 ? 1 : driver);
        link_.WriteRegister(address, data);
    }
    // Sets the read bit in the address, so 0x06 goes out as 0x86, and returns two upper-case
    // digits such as "0A", the form kldctl prints before its newline. The three characters of the
    // buffer hold the two digits and the terminator.
    std::string UtilityRead(int driver, std::uint8_t address) {
        link_.SetGlobalWrite(false);
        link_.SetCurrentDriver(driver);
        const std::uint8_t value = link_.ReadRegister(static_cast<std::uint8_t>(address | 0x80));
        char text[3];
        std::snprintf(text, sizeof text, "%02X", value);
        return text;
    }

    // Each member is built from the one above it, except for the ticks, so the order of
    // declaration matters.
    sim::DriverChain referenceChain_{1};
    sim::SimulatedPort referenceWired_{referenceChain_};
    RecordingPort reference{referenceWired_};
    FakeTicks ticks_;
    SerialLink link_{reference, ticks_};
};

TEST_F(FramesTest, WriteSendsTheWindowsFrameForOneDriverAllDriversAndAnyAddress) {
    struct Case {
        std::vector<std::string> arguments;
        int drivers;
        int driver;  // 0: all
        std::uint8_t address;
        std::uint8_t data;
        std::uint16_t base;
    };
    // The last two rows use the addresses 0xA5 and 0x8F to show that the upper address bits are
    // sent as given, not masked off. Only the row with --lpt 2 expects the base 0x278.
    const std::vector<Case> cases = {
        {{"--drivers", "3", "write", "2", "digit0", "3F"}, 3, 2, 0x01, 0x3F, 0x378},
        {{"--drivers", "5", "write", "all", "shutdown", "01"}, 5, 0, 0x0C, 0x01, 0x378},
        {{"--drivers=16", "write", "16", "scan-limit", "0x07"}, 16, 16, 0x0B, 0x07, 0x378},
        {{"--lpt", "2", "--drivers", "1", "write", "1", "a5", "0x7e"}, 1, 1, 0xA5, 0x7E, 0x278},
        {{"--drivers", "4", "write", "1", "0x8F", "ff"}, 4, 1, 0x8F, 0xFF, 0x378},
    };
    for (const Case& c : cases) {
        port.Clear();
        reference.Clear();
        UseChainOf(c.drivers);
        std::vector<std::string> arguments = {"--port", "lpt"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Kldctl(arguments), cli::kStatusDone) << err.str();
        EXPECT_EQ(ports.selected, std::vector<std::uint16_t>{c.base});
        ports.selected.clear();
        WindowWrite(c.driver, c.address, c.data);
        EXPECT_EQ(port.Events(), reference.Events()) << c.arguments.back();
        // The count guards against two recordings that are equal because both are empty or cut
        // short. Each driver's 16 bits take 32 accesses and 3 more belong to the whole write, so 3
        // drivers give 99.
        EXPECT_EQ(port.Events().size(), 32u * static_cast<unsigned>(c.drivers) + 3);
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(FramesTest, ReadSendsTheUtilitysFramesAndPrintsTheValue) {
    UseChainOf(3);
    // Every write is made on both sides, so that both chains hold the same values when they are
    // read.
    ASSERT_EQ(Kldctl({"--port", "lpt", "--drivers", "3", "write", "2", "digit5", "C4"}), 0);
    WindowWrite(2, 0x06, 0xC4);
    ASSERT_EQ(Kldctl({"--port", "lpt", "--drivers", "3", "write", "3", "intensity", "0A"}), 0);
    WindowWrite(3, 0x0A, 0x0A);
    // Named, as an address, and with the read bit already set: the address is sent with
    // the read bit set either way.
    for (const char* name : {"digit5", "06", "0x86"}) {
        port.Clear();
        reference.Clear();
        ASSERT_EQ(Kldctl({"--port", "lpt", "--drivers", "3", "read", "2", name}), 0) << err.str();
        EXPECT_EQ(out.str(), UtilityRead(2, 0x06) + "\n") << name;
        // The fixed text catches a mistake that both sides would share, which the comparison with
        // the link alone would miss.
        EXPECT_EQ(out.str(), "C4\n");
        EXPECT_EQ(port.Events(), reference.Events()) << name;
    }
    port.Clear();
    reference.Clear();
    ASSERT_EQ(Kldctl({"--port", "lpt", "--drivers", "3", "read", "3", "intensity"}), 0);
    EXPECT_EQ(out.str(), "0A\n");
    UtilityRead(3, 0x0A);
    EXPECT_EQ(port.Events(), reference.Events());
    // For three drivers this is 205: two passes of 96 accesses, 5 more writes, and 8 reads of the
    // port, one for each bit of the value.
    EXPECT_EQ(port.Events().size(), 64u * 3 + 5 + 8);
}

TEST_F(FramesTest, RunSendsEveryCommandsFramesInOrderOnTheChainLengthOfItsLine) {
    UseChainOf(4);
    const std::string script =
        "# board bring-up\n"
        "drivers 2\n"
        "write all intensity 0F\n"
        "\n"
        "drivers 4\n"
        "write 2 digit3 55   # one driver\n"
        "read 2 digit3 == 55\n"
        "write 4 0x0b 07\n"
        "read 1 intensity\n";
    EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, script), cli::kStatusDone) << err.str();

    // Only the link's length changes here; the reference chain keeps its four drivers, just as the
    // chain behind kldctl does while the script says "drivers 2".
    link_.SetDrivers(2);
    WindowWrite(0, 0x0A, 0x0F);
    link_.SetDrivers(4);
    WindowWrite(2, 0x04, 0x55);
    UtilityRead(2, 0x04);
    WindowWrite(4, 0x0B, 0x07);
    UtilityRead(1, 0x0A);
    EXPECT_EQ(port.Events(), reference.Events());
    // The two drivers nearest the port took the global write of the shorter chain.
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..1\nok 1 - read 2 digit3 == 55\n"
              "# line 9: read 1 intensity: 0F\n");
}

// How many writes the stream makes is not fixed, so the recording must be a whole number of copies
// of one no-op write, and at least one. The index modulo that length then compares every access,
// which would reveal anything sent between two writes.
TEST_F(FramesTest, StreamSendsTheTestStreamsNoOpWritesBackToBack) {
    UseChainOf(2);
    ASSERT_EQ(Kldctl({"--port", "lpt", "--drivers", "2", "stream", "0.02"}), 0) << err.str();
    link_.SetDrivers(2);
    link_.WriteNoOp();
    const std::vector<PortEvent>& one = reference.Events();
    const std::vector<PortEvent>& sent = port.Events();
    ASSERT_GE(sent.size(), one.size());
    ASSERT_EQ(sent.size() % one.size(), 0u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i], one[i % one.size()]) << "port access " << i;
    }
}

}  // namespace
}  // namespace kld::testing
