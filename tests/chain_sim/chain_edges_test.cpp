#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "tests/chain_sim/chain_driving.h"

namespace kld::sim {
namespace {

using namespace kld::sim::testing;

TEST(DriverChainEdges, ShiftsOnlyWhileLoadIsLow) {
    DriverChain chain(1);
    WriteTo(chain, 1, 0x01, 0x3C);

    // Clocking a whole frame with LOAD/CS high must leave the shift register as it was,
    // so the next latch takes over the same frame again.
    chain.Drive(kLoad);
    ClockFrame(chain, 0x0155, kLoad);
    Latch(chain);

    EXPECT_EQ(chain.driver(1).LastFrame(), 0x013C);
    EXPECT_EQ(chain.driver(1).Registers().digits[0], 0x3C);
}

TEST(DriverChainEdges, LatchesOnlyOnRisingEdgeOfLoad) {
    DriverChain chain(1);
    struct Step {
        std::uint8_t lines;
        std::uint64_t latches;  // expected LatchCount after the write
    };
    // The pull-ups hold LOAD/CS high before the port drives it: the first write of the
    // idle level is no edge.
    const std::vector<Step> steps = {
        {kLoad, 0},
        {0, 0},             // LOAD/CS falls
        {kClk, 0},          // a clock with LOAD/CS low
        {kLoad, 1},         // LOAD/CS rises (CLK falls in the same write)
        {kLoad | kClk, 1},  // clocks and DIN changes with LOAD/CS held high
        {kLoad, 1},
        {kLoad | kDin | kClk, 1},
        {kLoad | kDin, 1},
        {kDin, 1},                 // LOAD/CS falls
        {kLoad | kDin, 2},         // and rises again
        {kLoad | kDin | 0x78, 2},  // bits above DIN are not wired
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        chain.Drive(steps[i].lines);
        EXPECT_EQ(chain.LatchCount(), steps[i].latches) << "after write " << i + 1;
    }
    EXPECT_TRUE(chain.driver(1).HasLatched());
}

// A display sleeps until the chain tells it something may have changed: a latch or a new
// length. Clock edges must not call out, as they come twice per bit.
TEST(DriverChainEdges, TellsItsObserverOfLatchesAndLengthChangesOnly) {
    DriverChain chain(2);
    int calls = 0;
    chain.SetObserver([&calls] { ++calls; });

    chain.Drive(kLoad);
    ClockFrame(chain, 0x0A05);
    ClockFrame(chain, kNoOpFrame);
    EXPECT_EQ(calls, 0) << "after clocking two frames";
    Latch(chain);
    EXPECT_EQ(calls, 1) << "after the latch";
    chain.SetDrivers(2);
    EXPECT_EQ(calls, 1) << "after setting the length it had";
    chain.SetDrivers(16);
    EXPECT_EQ(calls, 2) << "after a new length";
    EXPECT_THROW(chain.SetDrivers(33), std::out_of_range);
    EXPECT_EQ(calls, 2) << "after a refused length";

    chain.SetObserver({});
    WriteTo(chain, 1, 0x01, 0x3C);
    chain.SetDrivers(3);
    EXPECT_EQ(calls, 2) << "after the observer was removed";
}

TEST(DriverChainEdges, PowerUpIdleWriteLatchesNothing) {
    DriverChain chain(16);
    chain.Drive(kLoad);
    EXPECT_EQ(chain.LatchCount(), 0u);
    EXPECT_FALSE(chain.driver(1).HasLatched());
    EXPECT_FALSE(chain.Dout());
}

// A single 1 bit clocked in at the near end reaches DOUT of the far end after 16 clocks
// per driver plus half a clock: it shows at the falling edge of clock 16N and lasts one
// clock. Counting the writes (two per bit, CLK falls at the first of each bit) catches a
// DOUT that follows the register at a rising edge or at a latch.
TEST(DriverChainEdges, DoutChangesOnlyAtFallingClockEdges) {
    for (const int length : {1, 2, 3, 16}) {
        SCOPED_TRACE(length);
        DriverChain chain(length);
        chain.Drive(kLoad);
        std::vector<int> changes;  // 1-based numbers of the writes after which DOUT changed
        bool dout = chain.Dout();
        int write = 0;
        const int bits = 16 * length + 4;
        for (int bit = 1; bit <= bits; ++bit) {
            const std::uint8_t din = bit == 1 ? kDin : 0;
            for (const std::uint8_t lines : {din, static_cast<std::uint8_t>(din | kClk)}) {
                chain.Drive(lines);
                ++write;
                if (chain.Dout() != dout) {
                    dout = chain.Dout();
                    changes.push_back(write);
                }
            }
        }
        const int firstFall = 2 * (16 * length + 1) - 1;
        EXPECT_EQ(changes, (std::vector<int>{firstFall, firstFall + 2}));
    }
}

// What a frame written to one driver does to its registers: the low four address bits
// choose the register, bit 7 makes the frame a read request that changes nothing.
TEST(DriverChainFrames, AddressSelectsRegisterByLowNibble) {
    constexpr std::uint8_t kData = 0x5A;
    struct Case {
        std::uint8_t address;
        void (*expect)(DriverRegisters&);
    };
    const std::vector<Case> cases = {
        {0x00, [](DriverRegisters&) {}},
        {0x01, [](DriverRegisters& r) { r.digits[0] = kData; }},
        {0x05, [](DriverRegisters& r) { r.digits[4] = kData; }},
        {0x08, [](DriverRegisters& r) { r.digits[7] = kData; }},
        {0x09, [](DriverRegisters& r) { r.decodeMode = kData; }},
        {0x0A, [](DriverRegisters& r) { r.intensity = kData; }},
        {0x0B, [](DriverRegisters& r) { r.scanLimit = kData; }},
        {0x0C, [](DriverRegisters& r) { r.shutdown = kData; }},
        {0x0D, [](DriverRegisters&) {}},
        {0x0E, [](DriverRegisters&) {}},
        {0x0F, [](DriverRegisters& r) { r.displayTest = kData; }},
        {0x34, [](DriverRegisters& r) { r.digits[3] = kData; }},
        {0x7C, [](DriverRegisters& r) { r.shutdown = kData; }},
        {0x81, [](DriverRegisters&) {}},
        {0x8A, [](DriverRegisters&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.address));
        DriverChain chain(1);
        WriteTo(chain, 1, c.address, kData);
        DriverRegisters expected;
        c.expect(expected);
        EXPECT_EQ(chain.driver(1).Registers(), expected);
        EXPECT_EQ(chain.driver(1).LastFrame(), c.address << 8 | kData);
    }
}

// The read-out of a request: No-Op frames shifted in at the near end push each driver's
// loaded register (address, then value) to the far end. Sampled after the rising edge
// of clock (N - d) x 16 + 8 + i, DOUT must give bit 8 - i of driver d's register.
TEST(DriverChainFrames, ReadOutBringsRequestedValueToSamplePoints) {
    for (const int length : {1, 2, 3, 16}) {
        SCOPED_TRACE(length);
        DriverChain chain(length);
        const auto valueOf = [](int d) { return static_cast<std::uint8_t>(0x81 ^ (d * 0x26)); };
        for (int d = 1; d <= length; ++d) {
            WriteTo(chain, d, 0x0A, valueOf(d));
        }
        std::vector<DriverRegisters> before;
        for (int d = 1; d <= length; ++d) {
            before.push_back(chain.driver(d).Registers());
        }

        SendStream(chain, std::vector<std::uint16_t>(length, 0x8AFF));
        std::vector<bool> samples(1, false);  // samples[p]: DOUT after rising edge of clock p
        for (int p = 1; p <= 16 * length; ++p) {
            ClockBit(chain, (p - 1) % 16 >= 8);
            samples.push_back(chain.Dout());
        }
        Latch(chain);

        for (int d = 1; d <= length; ++d) {
            int value = 0;
            for (int i = 1; i <= 8; ++i) {
                value = value << 1 | samples[(length - d) * 16 + 8 + i];
            }
            EXPECT_EQ(value, valueOf(d)) << "driver " << d;
            EXPECT_EQ(chain.driver(d).Registers(), before[d - 1]) << "driver " << d;
            EXPECT_EQ(chain.driver(d).LastFrame(), kNoOpFrame) << "driver " << d;
        }
    }
}

TEST(DriverChainFrames, RequestForNoOpOrUnusedAddressLoadsZero) {
    for (const std::uint8_t address : {0x80, 0x8D, 0x8E}) {
        SCOPED_TRACE(static_cast<int>(address));
        DriverChain chain(2);
        // Registers all set, so a zero can only come from the address.
        for (const std::uint8_t reg : {0x01, 0x09, 0x0A, 0x0B, 0x0C, 0x0F}) {
            WriteTo(chain, 2, reg, 0xFF);
        }
        SendStream(chain, {static_cast<std::uint16_t>(address << 8 | 0xFF), 0x00FF});
        // Driver 2's register now holds the address and 0; after the rising edge of
        // read-out clock p, DOUT shows its bit 16 - p.
        int shifted = 0;
        for (int p = 1; p <= 16; ++p) {
            ClockBit(chain, false);
            shifted = shifted << 1 | chain.Dout();
        }
        EXPECT_EQ(shifted, address << 8);
    }
}

TEST(DriverChainLength, OutsideOneToThirtyTwoThrows) {
    for (const int length : {-1, 0, 33, 100}) {
        SCOPED_TRACE(length);
        EXPECT_THROW(DriverChain{length}, std::out_of_range);
        DriverChain chain(4);
        EXPECT_THROW(chain.SetDrivers(length), std::out_of_range);
        EXPECT_EQ(chain.Drivers(), 4);
    }
    for (const int number : {0, 33}) {
        EXPECT_THROW(DriverChain{}.driver(number), std::out_of_range);
    }
}

TEST(DriverChainLength, DriversBeyondTheChainAreNotClockedOrLatched) {
    DriverChain chain(16);
    for (int d = 1; d <= 16; ++d) {
        WriteTo(chain, d, 0x01, static_cast<std::uint8_t>(d));
    }
    chain.SetDrivers(3);
    // Frames for five drivers on a chain of three: the first two fall off the far end.
    SendStream(chain, {0x0111, 0x0122, 0x0133, 0x0144, 0x0155});

    EXPECT_EQ(chain.driver(1).Registers().digits[0], 0x55);
    EXPECT_EQ(chain.driver(2).Registers().digits[0], 0x44);
    EXPECT_EQ(chain.driver(3).Registers().digits[0], 0x33);
    for (int d = 4; d <= 16; ++d) {
        EXPECT_EQ(chain.driver(d).Registers().digits[0], d) << "driver " << d;
    }
}

// The chain against a plain shift register of 16 bits a driver, bit by bit: DOUT at every
// falling edge and every driver's frame at every latch, for chains around the 64-bit words
// the chain is shifted in, and streams longer and shorter than the chain. The frames are
// writes (bit 15 clear), so a latch leaves what the chain holds as it is.
TEST(ChainAgainstShiftRegister, DoutAndLatchedFramesMatchBitForBit) {
    std::mt19937 random(5310);
    for (const int length : {1, 3, 4, 5, 8, 16, 17, 31, 32}) {
        SCOPED_TRACE("chain of " + std::to_string(length));
        DriverChain chain{length};
        std::deque<bool> reference(static_cast<std::size_t>(length * 16), false);
        for (int stream = 0; stream < 12; ++stream) {
            const int frames = static_cast<int>(random() % static_cast<unsigned>(2 * length + 3));
            chain.Drive(kLoad);
            for (int f = 0; f < frames; ++f) {
                const auto frame = static_cast<std::uint16_t>(random() & 0x7FFF);
                for (int bit = 15; bit >= 0; --bit) {
                    const bool one = (frame >> bit) & 1;
                    chain.Drive(one ? kDin : 0);
                    ASSERT_EQ(chain.Dout(), reference.back()) << "stream " << stream;
                    chain.Drive(static_cast<std::uint8_t>((one ? kDin : 0) | kClk));
                    reference.push_front(one);
                    reference.pop_back();
                }
            }
            Latch(chain);
            for (int d = 0; d < length; ++d) {
                std::uint16_t held = 0;
                for (int bit = 15; bit >= 0; --bit) {
                    held = static_cast<std::uint16_t>(
                        held << 1 | reference[static_cast<std::size_t>(d * 16 + bit)]);
                }
                ASSERT_EQ(chain.driver(d + 1).LastFrame(), held)
                    << "driver " << d + 1 << ", stream " << stream;
            }
        }
    }
}

}  // namespace
}  // namespace kld::sim
