// The FTDI port against a fake libftdi with the simulated chain behind it: no FTDI
// hardware takes part in these tests.
#include "ports/ftdi_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/ftdi_library.h"
#include "protocol/wire.h"
#include "tests/support/adapter_cases.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_ftdi.h"

namespace kld {
namespace {

using testing::ChainLink;
using testing::ExpectMentions;
using testing::FakeFtdi;
using testing::FakeTime;
using testing::RoundTrip;

// Drives the FTDI port, and through it the serial link, against a fake libftdi whose pins lead to
// the simulated chain, and checks both ends: the transfers the fake recorded and the registers the
// chain holds. A test shapes the chain and the fake first, because opening the port already looks
// for a chip and sends a transfer; then it opens the port, puts a link on it and accesses
// registers. The derived fixtures add a parameter for round trips, chip and channel choice, failed
// opens and a chip lost in mid-access. Chain, time and fake are fixture members, so they outlive
// the port under test.
class FtdiOnFakeDevice : public ::testing::Test {
protected:
    std::unique_ptr<FtdiPort> Open(const FtdiSelection& selection = {}) {
        return std::make_unique<FtdiPort>(selection, ftdi);
    }
    // Returns the error text of an open that must fail, and checks on the way that the failed open
    // gave back the chip and its context. Only PortError is caught; any other exception reaches
    // the test framework and fails the test. An open that succeeds is recorded as a failure and
    // yields an empty text, so the caller still runs to its end.
    std::string FailureOf(const FtdiSelection& selection) {
        try {
            Open(selection);
        } catch (const PortError& error) {
            EXPECT_EQ(ftdi.opens, 0) << "a failed open leaves the chip closed";
            EXPECT_EQ(ftdi.contexts, 0) << "a failed open frees its context";
            return error.what();
        }
        ADD_FAILURE() << "the open reported no error";
        return {};
    }

    // The order of these members matters: the fake is built from the chain and from a callback
    // that reads the time, so both must exist before it and be destroyed after it.
    sim::DriverChain chain{wire::kMaxDrivers};
    FakeTime time;
    FakeFtdi ftdi{chain, [this] { return time.Now(); }};
};

TEST_F(FtdiOnFakeDevice, OpensChannelAInSynchronousBitBangWithTheThreeOutputsAtIdle) {
    auto port = Open();
    EXPECT_EQ(ftdi.interface, INTERFACE_A);
    EXPECT_EQ(ftdi.mode, BITMODE_SYNCBB);
    EXPECT_EQ(ftdi.outputs, wire::kClk | wire::kLoadCs | wire::kDin);
    EXPECT_EQ(ftdi.latency, 1) << "a small round trip must not wait for the 16 ms default";
    // A fatal check, because the next line indexes the first transfer.
    ASSERT_EQ(ftdi.transfers.size(), 1u);
    EXPECT_EQ(ftdi.transfers[0].bytes, std::vector<std::uint8_t>{wire::kLoadCs})
        << "LOAD/CS high from the start, so that the first frame's fall is the first edge";
}

// Sample i of synchronous bit-bang shows the pins before byte i; a status read must still
// give DOUT as the last write left it, also where that write's falling CLK moved DOUT.
TEST_F(FtdiOnFakeDevice, StatusReadGivesDoutAsTheLastWriteLeftIt) {
    // With one driver the chain's DOUT is that driver's own output. LOAD/CS is raised once below
    // and is absent from the 96 later writes (3 rounds, 16 bits, 2 levels), so it stays low and no
    // rising edge latches anything while the bits shift through.
    chain.SetDrivers(1);
    auto port = Open();
    const std::uint16_t frame = 0xA5C3;
    port->Write(wire::kLoadCs);
    for (int round = 0; round < 3; ++round) {
        for (int bit = 15; bit >= 0; --bit) {
            const std::uint8_t din = ((frame >> bit) & 1) != 0 ? wire::kDin : 0;
            // Each bit goes out as DIN with CLK low, then the same DIN with CLK high, so both
            // clock edges are followed by a status read. Bit 15 of 0xA5C3 is 1 and gives kDin,
            // then kDin | kClk; bit 14 is 0 and gives 0, then kClk. The cast keeps both list
            // elements one type, since the OR yields an int.
            for (const std::uint8_t value : {din, static_cast<std::uint8_t>(din | wire::kClk)}) {
                port->Write(value);
                const std::uint8_t status = port->Read();
                // The expected level comes from the chain itself, not from the frame, and the
                // whole byte is compared, so a stray status bit fails too.
                EXPECT_EQ(status, chain.Dout() ? wire::kDoutStatus : 0)
                    << "round " << round << " bit " << bit << " value " << int{value};
            }
        }
    }
}

class FtdiRoundTripOnFakeDevice : public FtdiOnFakeDevice,
                                  public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FtdiRoundTripOnFakeDevice, ReadBackReturnsWhatWasWritten) {
    const RoundTrip c = GetParam();
    chain.SetDrivers(c.drivers);
    auto port = Open();
    ChainLink link(*port, time);
    // The first, last and middle driver: 1, 16 and 8 in a chain of 16. In a chain of one all three
    // are driver 1, which just repeats the round trip.
    const int drivers[] = {1, c.drivers, (c.drivers + 1) / 2};
    for (const int driver : drivers) {
        // The value depends on the driver, so a frame that lands in the wrong one shows up: driver
        // 1 gets 0x3C ^ 0x11 = 0x2D, driver 8 gets 0x3C ^ 0x88 = 0xB4. For driver 16 the product
        // is 0x110 and the cast keeps the low byte, 0x2C. The digit register follows the driver
        // number modulo 8, so driver 8 uses digit 0.
        const auto value = static_cast<std::uint8_t>(0x3C ^ (driver * 17));
        const auto address = static_cast<std::uint8_t>(wire::reg::kDigit0 + driver % 8);
        link.SetUp(c.drivers, driver, c.fast);
        link.Write(address, value);
        // Looking into the chain before reading back tells a bad write from a bad read.
        EXPECT_EQ(chain.driver(driver).Registers().digits[driver % 8], value) << driver;
        EXPECT_EQ(link.Read(address), value) << "driver " << driver;
    }
}

// Paced mode lets at most one line change reach the wire per tick: no transfer may carry
// two, or collected paced writes would go out as one fast burst.
TEST_P(FtdiRoundTripOnFakeDevice, PacedTransfersCarryOneLineChangeEach) {
    const RoundTrip c = GetParam();
    chain.SetDrivers(c.drivers);
    auto port = Open();
    ChainLink link(*port, time);
    link.SetUp(c.drivers, 1, c.fast);
    // Taken after SetUp, so only the write and the read below are measured. It is at least 1,
    // because the open sends a transfer, and that makes first - 1 a valid index below.
    const std::size_t first = ftdi.transfers.size();
    link.Write(wire::reg::kIntensity, 0x0A);
    link.Read(wire::reg::kIntensity);
    // The line levels just before the measured transfers. Without them a change between the last
    // earlier byte and the first new one could not be counted.
    std::uint8_t level = ftdi.transfers[first - 1].bytes.back();
    int most = 0;
    for (std::size_t i = first; i < ftdi.transfers.size(); ++i) {
        most = std::max(most, FakeFtdi::Changes(ftdi.transfers[i].bytes, level));
    }
    // The 16 bits of one frame need 32 clock edges, so more than 30 changes in one transfer means
    // that roughly a whole frame or more went out together.
    if (c.fast) {
        EXPECT_GT(most, 30) << "fast writes are collected";
    } else {
        // Equality rather than an upper bound: a maximum of 0 would mean that no line moved at
        // all.
        EXPECT_EQ(most, 1);
    }
}

// The GPIO round trips take their cases from the same generator, so a case added there runs
// against both adapters.
INSTANTIATE_TEST_SUITE_P(FakeChain, FtdiRoundTripOnFakeDevice, testing::RoundTrips(),
                         testing::RoundTripName);

TEST_F(FtdiOnFakeDevice, SixteenDriverWriteAndReadBackCostFewRoundTrips) {
    auto port = Open();
    ChainLink link(*port, time);
    link.SetUp(wire::kMaxDrivers, 7, true);
    // Counts are taken as differences, so the transfers of the open and of SetUp stay out of the
    // bounds. A port that sent each line change by itself would exceed them within the first few
    // bits.
    std::size_t before = ftdi.transfers.size();
    link.Write(wire::reg::kDigit0 + 3, 0x5A);
    EXPECT_LE(ftdi.transfers.size() - before, 2u) << "a register write";
    // LOAD/CS high with CLK and DIN low as the very last byte: the rising edge must leave with the
    // write, not wait in a buffer for the next access.
    EXPECT_EQ(ftdi.transfers.back().bytes.back(), wire::kLoadCs) << "the latch went out";
    before = ftdi.transfers.size();
    EXPECT_EQ(link.Read(wire::reg::kDigit0 + 3), 0x5A);
    EXPECT_LE(ftdi.transfers.size() - before, 12u) << "a read-back";
}

// A set of connected chips, a selection, and the chip and channel that the selection must lead to.
struct ChannelCase {
    const char* name;
    std::vector<FtdiDevice> devices;
    FtdiSelection selection;
    int address;  // of the chip that is opened
    ftdi_interface interface;
};

// The test framework finds this overload by the argument's type and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const ChannelCase& c, std::ostream* out) { *out << c.name; }

class FtdiChannelOnFakeDevice : public FtdiOnFakeDevice,
                                public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(FtdiChannelOnFakeDevice, OpensTheChosenChipAndChannel) {
    const ChannelCase& c = GetParam();
    ftdi.devices = c.devices;
    auto port = Open(c.selection);
    // A fatal check, because the address is read through this pointer next.
    ASSERT_NE(ftdi.opened, nullptr);
    EXPECT_EQ(ftdi.opened->address, c.address);
    EXPECT_EQ(ftdi.interface, c.interface);
}

const std::vector<FtdiDevice> kTwoDual = {FakeFtdi::Ft2232h("D1", 6), FakeFtdi::Ft2232h("D2", 7)};

// An index with a USB id counts channels across the matching chips, in list order. With two
// dual-channel chips, 0 and 1 are channels A and B of the chip at address 6, and 2 is channel A of
// the one at 7. With single-channel chips index 1 is already the second chip. With a serial, the
// last number picks the channel within that chip.
INSTANTIATE_TEST_SUITE_P(
    FakeBus, FtdiChannelOnFakeDevice,
    ::testing::Values(ChannelCase{"First", kTwoDual, {}, 6, INTERFACE_A},
                      ChannelCase{
                          "BySerial", kTwoDual, {FtdiSelection::By::Serial, "D2"}, 7, INTERFACE_A},
                      ChannelCase{"BySerialChannelB",
                                  kTwoDual,
                                  {FtdiSelection::By::Serial, "D2", 0, 0, 1},
                                  7,
                                  INTERFACE_B},
                      ChannelCase{"IndexZero",
                                  kTwoDual,
                                  {FtdiSelection::By::VidPid, "", 0x0403, 0x6010, 0},
                                  6,
                                  INTERFACE_A},
                      ChannelCase{"IndexOneIsChannelB",
                                  kTwoDual,
                                  {FtdiSelection::By::VidPid, "", 0x0403, 0x6010, 1},
                                  6,
                                  INTERFACE_B},
                      ChannelCase{"IndexTwoIsTheSecondChip",
                                  kTwoDual,
                                  {FtdiSelection::By::VidPid, "", 0x0403, 0x6010, 2},
                                  7,
                                  INTERFACE_A},
                      ChannelCase{"SingleChannelChips",
                                  {FakeFtdi::Ft232r("R1", 3), FakeFtdi::Ft232r("R2", 4)},
                                  {FtdiSelection::By::VidPid, "", 0x0403, 0x6001, 1},
                                  4,
                                  INTERFACE_A}),
    [](const ::testing::TestParamInfo<ChannelCase>& param) { return param.param.name; });

struct FailureCase {
    const char* name;
    std::vector<FtdiDevice> devices;
    FtdiSelection selection;
    // The three values are handed to the fake as they are. Rows with 0 in all of them fail because
    // of the device list and the selection alone.
    int findResult;
    int openResult;
    int accessError;
    std::vector<std::string> mentions;  // the device, the reason, the fix
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FtdiFailureOnFakeDevice : public FtdiOnFakeDevice,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FtdiFailureOnFakeDevice, NamesTheAdapterTheReasonAndTheFix) {
    const FailureCase& c = GetParam();
    ftdi.devices = c.devices;
    ftdi.findResult = c.findResult;
    ftdi.openResult = c.openResult;
    ftdi.accessError = c.accessError;
    ExpectMentions(FailureOf(c.selection), c.mentions);
}

const std::vector<FtdiDevice> kOneR = {FakeFtdi::Ft232r("A50285BI", 5)};

// A dual-channel chip has the indexes 0 and 1, so index 2 is the first one beyond it. The last
// three rows have a chip connected and select it by default, so their messages must blame the
// access, the other user or the listing, not a missing chip.
INSTANTIATE_TEST_SUITE_P(
    FakeBus, FtdiFailureOnFakeDevice,
    ::testing::Values(
        FailureCase{"NoChipConnected",
                    {},
                    {},
                    0,
                    0,
                    0,
                    {"The FTDI adapter ftdi ", "no FTDI chip is connected", "6014", "lsusb"}},
        FailureCase{"NoChipWithThatSerial",
                    {FakeFtdi::Ft232r("R1", 3), FakeFtdi::Ft2232h("D1", 4)},
                    {FtdiSelection::By::Serial, "XYZ"},
                    0,
                    0,
                    0,
                    {"ftdi:XYZ", "serial R1", "serial D1", "2 channel(s)", "ftdi:SERIAL"}},
        FailureCase{"SerialsUnreadable",
                    {FakeFtdi::Ft232r("", 3)},
                    {FtdiSelection::By::Serial, "XYZ"},
                    0,
                    0,
                    0,
                    {"ftdi:XYZ", "serial unreadable", "without permission",
                     "60-kld-testbench.rules", "udevadm control --reload"}},
        FailureCase{"IndexBeyondTheChannels",
                    {FakeFtdi::Ft2232h("D1", 4)},
                    {FtdiSelection::By::VidPid, "", 0x0403, 0x6010, 2},
                    0,
                    0,
                    0,
                    {"ftdi:0403:6010:2", "serial D1", "2 channel(s)"}},
        FailureCase{"NoChipWithThatId",
                    {},
                    {FtdiSelection::By::VidPid, "", 0x0403, 0x6015, 0},
                    0,
                    0,
                    0,
                    {"ftdi:0403:6015:0", "USB id 0403:6015"}},
        FailureCase{"PermissionDenied",
                    kOneR,
                    {},
                    0,
                    -4,
                    EACCES,
                    {"The FTDI adapter ftdi", "serial A50285BI",
                     "no permission to use /dev/bus/usb/001/005", "60-kld-testbench.rules",
                     "udevadm control --reload && sudo udevadm trigger", "plug the adapter in"}},
        FailureCase{"Busy",
                    kOneR,
                    {},
                    0,
                    -5,
                    0,
                    {"serial A50285BI", "busy", "detaches the kernel's serial driver ftdi_sio",
                     "close the other program", "rmmod ftdi_sio"}},
        FailureCase{"ListFails",
                    kOneR,
                    {},
                    -12,
                    0,
                    0,
                    {"The FTDI adapter ftdi", "could not be listed", "libusb_get_device_list"}}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

// One kind of access, a write or a read-back, fast or paced, and the point at which the chip
// disappears during it.
struct LossCase {
    const char* name;
    bool fast;
    bool read;
    std::size_t unplugAtTransfer;  // counted from the first transfer after the open
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class FtdiLossOnFakeDevice : public FtdiOnFakeDevice,
                             public ::testing::WithParamInterface<LossCase> {};

// Pulled out in the middle of a register access: the access fails with the adapter named,
// returns at once, the next access tries again, and once the chip is back the chain is
// written and read as before.
TEST_P(FtdiLossOnFakeDevice, AccessFailsAndTheNextOneOpensTheChipAgain) {
    const LossCase& c = GetParam();
    chain.SetDrivers(4);
    auto port = Open();
    ChainLink link(*port, time);
    link.SetUp(4, 2, c.fast);
    // Added after SetUp, so the offset counts from the access under test: 0 hits its first
    // transfer.
    ftdi.unplugAtTransfer = ftdi.transfers.size() + c.unplugAtTransfer;
    try {
        if (c.read) {
            link.Read(wire::reg::kScanLimit);
        } else {
            link.Write(wire::reg::kScanLimit, 0x07);
        }
        FAIL() << "the lost chip was not reported";
    } catch (const PortError& error) {
        // The serial is expected although the chip is already gone and can no longer be asked for
        // it.
        ExpectMentions(error.what(), {"The FTDI adapter ftdi", "serial A50285BI", "unplugged",
                                      "plug it in again"});
    }
    EXPECT_EQ(ftdi.opens, 0) << "the lost chip is closed";
    EXPECT_THROW(link.Write(wire::reg::kScanLimit, 0x05), PortError) << "still unplugged";

    ftdi.Plug();
    // The same port and link go on, with no new open or SetUp: the access itself has to bring the
    // chip back. The value 0x05 differs from the 0x07 of the failed write, so a late arrival of
    // that one would be noticed.
    link.Write(wire::reg::kScanLimit, 0x05);
    EXPECT_EQ(link.Read(wire::reg::kScanLimit), 0x05);
    EXPECT_EQ(chain.driver(2).Registers().scanLimit, 0x05);
}

// Fast accesses take few transfers, so they are cut at the first. Paced ones carry one line change
// per transfer, which leaves room to cut them at 60 or 150, well after the access began.
INSTANTIATE_TEST_SUITE_P(FakeBus, FtdiLossOnFakeDevice,
                         ::testing::Values(LossCase{"FastWrite", true, false, 0},
                                           LossCase{"FastReadBack", true, true, 0},
                                           LossCase{"PacedWrite", false, false, 60},
                                           LossCase{"PacedReadBack", false, true, 150}),
                         [](const ::testing::TestParamInfo<LossCase>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace kld
