/*
 * Checks the exact port writes a SerialLink makes when it sends frames to a chain of drivers. Each
 * test sets the driver count, current driver and global-write flag, makes one or more calls, and
 * compares what the recording port saw, either value by value or decoded back into 16-bit frames.
 * The later tests cover what goes on between link and port besides the bits: pace, flushes and
 * errors.
 */
#include <gtest/gtest.h>

#include "tests/serial_link/link_fixture.h"

namespace kld::testing {
namespace {

using WriteFrameTest = LinkTest;

// In each value bit 0 is the clock, bit 1 the latch line and bit 2 the data. The latch line drops
// with the first bit and rises again in the closing 0, 2. A zero bit is written as 0, 1 and a one
// bit as 4, 5, so 0x01 gives seven 0, 1 pairs and then 4, 5.
TEST_F(WriteFrameTest, OneDriverDigitZero) {
    link.WriteRegister(0x01, 0x3F);
    const std::vector<std::uint8_t> expected{2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 0,
                                             1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 0, 2};
    EXPECT_EQ(port.WrittenValues(), expected);
}

// Driver 2 sits in the middle of three, so this stream would look the same in either chain order;
// the parameterized chain test below pins the order.
TEST_F(WriteFrameTest, ThreeDriversOnlyTheCurrentOneGetsTheRealFrame) {
    link.SetDrivers(3);
    link.SetCurrentDriver(2);
    link.WriteRegister(0x01, 0x3F);
    const auto expected = Joined(
        {{2}, BitWrites(kNoOpFrame), BitWrites("0000000100111111"), BitWrites(kNoOpFrame), {0, 2}});
    EXPECT_EQ(port.WrittenValues(), expected);
    EXPECT_EQ(port.WrittenValues().size(), 99u);
}

TEST_F(WriteFrameTest, GlobalWriteSendsTheRealFrameToEveryDriver) {
    link.SetDrivers(5);
    link.SetCurrentDriver(3);
    // Global write overrides the current driver: driver 3 is selected, yet all five frames carry
    // 0x0A and 0x07.
    link.SetGlobalWrite(true);
    link.WriteRegister(0x0A, 0x07);
    EXPECT_EQ(ShiftedFrames(port.WrittenValues(), 1, 5),
              std::vector<std::string>(5, "0000101000000111"));
}

TEST_F(WriteFrameTest, TheNoOpWriteSendsTheNoOpFrameToEveryDriver) {
    link.SetDrivers(3);
    link.SetCurrentDriver(2);
    // Neither the flag nor the current driver may turn a No-Op into a real frame, so both are set
    // here.
    link.SetGlobalWrite(true);
    link.WriteNoOp();
    EXPECT_EQ(
        port.WrittenValues(),
        Joined({{2}, BitWrites(kNoOpFrame), BitWrites(kNoOpFrame), BitWrites(kNoOpFrame), {0, 2}}));
}

// Address and data go out most significant bit first, the address before the data.
TEST_F(WriteFrameTest, EachByteGoesOutMostSignificantBitFirst) {
    link.SetDrivers(3);
    link.SetCurrentDriver(2);
    link.WriteRegister(0x0A, 0xA5);
    EXPECT_EQ(ShiftedFrames(port.WrittenValues(), 1, 3),
              (std::vector<std::string>{kNoOpFrame, "0000101010100101", kNoOpFrame}));
}

// writes is 32 * numDrivers + 3: two writes per bit, the opening 2 and the closing 0, 2. For 16
// drivers that is 515.
struct ChainCase {
    int numDrivers;
    int currentDriver;
    std::size_t writes;
};

class WriteFrameChainTest : public LinkTest, public ::testing::WithParamInterface<ChainCase> {};

// The frame for driver N goes out first and the one for driver 1 last; exactly the
// current driver's frame is real and the stream always starts at 2 and ends with 0, 2.
TEST_P(WriteFrameChainTest, FramesInChainOrderAroundOneLatch) {
    const ChainCase c = GetParam();
    link.SetDrivers(c.numDrivers);
    link.SetCurrentDriver(c.currentDriver);
    link.WriteRegister(0x0C, 0x01);

    const auto writes = port.WrittenValues();
    ASSERT_EQ(writes.size(), c.writes);
    EXPECT_EQ(writes.front(), 2);
    EXPECT_EQ(writes[writes.size() - 2], 0);
    EXPECT_EQ(writes.back(), 2);
    const auto frames = ShiftedFrames(writes, 1, c.numDrivers);
    for (int m = 0; m < c.numDrivers; ++m) {
        // Frame 0 belongs to the last driver: with 16 drivers, m = 0 is driver 16 and m = 15 is
        // driver 1. The number runs from numDrivers down to 1, so a current driver of 0, -1 or
        // numDrivers + 1 matches no frame and every one must be a No-Op.
        const int driver = c.numDrivers - m;
        EXPECT_EQ(frames[static_cast<std::size_t>(m)],
                  driver == c.currentDriver ? "0000110000000001" : kNoOpFrame)
            << "driver " << driver;
    }
    // A write must not sample the status port, so a read among the events fails the test.
    for (const PortEvent& event : port.Events()) {
        EXPECT_EQ(event.kind, PortEvent::Kind::Write);
    }
    EXPECT_EQ(port.Flushes(), 1) << "the frame reaches the wire once it is latched";
}

INSTANTIATE_TEST_SUITE_P(Chains, WriteFrameChainTest,
                         ::testing::Values(ChainCase{1, 1, 35}, ChainCase{2, 1, 67},
                                           ChainCase{2, 2, 67}, ChainCase{16, 16, 515},
                                           ChainCase{16, 1, 515}, ChainCase{16, 9, 515},
                                           // Out of range: every driver gets No-Op.
                                           ChainCase{3, 0, 99}, ChainCase{3, 4, 99},
                                           ChainCase{3, -1, 99}));

// A port that batches writes learns the pace from the link, and the end of each frame.
TEST_F(WriteFrameTest, ThePortIsToldThePaceAndEachFramesEnd) {
    EXPECT_FALSE(port.Paced());
    link.SetPaced(true);
    EXPECT_TRUE(port.Paced());
    link.SetPaced(false);
    link.WriteRegister(0x01, 0xFF);
    link.WriteNoOp();
    link.ReadRegister(0x81);
    // Three calls give three flushes, although the register read shifts two streams and latches
    // twice.
    EXPECT_EQ(port.Flushes(), 3);
    RecordingPort other;
    // The pace is set before the port is swapped, so other can learn it only through SetPort.
    link.SetPaced(true);
    link.SetPort(other);
    EXPECT_TRUE(other.Paced()) << "a port put in later is told the pace too";
}

// A port that cannot be reached stops the write; the window reports it to the user.
TEST(WriteFramePortError, PropagatesFromTheFirstWrite) {
    class UnreachablePort final : public PortIo {
    public:
        void Write(std::uint8_t) override {
            // Counted before the throw, so that failed attempts show up in the total.
            ++writes;
            throw PortError("parallel port 0x378 cannot be opened");
        }
        std::uint8_t Read() override { return 0; }
        int writes = 0;
    } unreachable;
    FakeTicks ticks;
    SerialLink link{unreachable, ticks};
    EXPECT_THROW(link.WriteRegister(0x01, 0x01), PortError);
    EXPECT_THROW(link.ReadRegister(0x81), PortError);
    // One attempt per call: the exception leaves each call at its first write, and building the
    // link writes nothing. A link that swallowed the error and went on shifting would push the
    // count above 2.
    EXPECT_EQ(unreachable.writes, 2);
}

}  // namespace
}  // namespace kld::testing
