/*
 * Drives the real serial link against a simulated driver chain, joined by the simulated port, and
 * checks what lands in the registers and what can be read back. Writes pass from the link through
 * the port into the chain; reads return over DOUT by the same port. The fixture lets a test look
 * past the link, straight at the drivers' registers, last frames and latch count. Link and chain
 * each hold their own length, so a test sets both before it sends anything. The last test works
 * the port by hand, without a link.
 */
#include "ports/sim_port.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <tuple>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "serial_link/serial_link.h"

namespace kld::sim {
namespace {

// Time stands still, so an interval measured with this counter is zero.
class StoppedClock final : public TickCounter {
public:
    std::uint32_t Now() override { return 0; }
};

std::string Bin(std::uint8_t value) { return std::bitset<8>(value).to_string(); }
// The inverse of Bin: "00000011" gives 3. std::bitset throws on a character other than 0 or 1, so
// a mistyped address fails the test instead of turning into another register.
std::uint8_t Byte(const std::string& bits) {
    return static_cast<std::uint8_t>(std::bitset<8>(bits).to_ulong());
}

// The serial link talking to a simulated chain through the port, as the bench runs
// without a parallel port.
class LinkToChainTest : public ::testing::Test {
protected:
    // Both ends must agree: a link that sends frames for a different number of drivers than the
    // chain has would leave data in the wrong driver.
    void UseChainOf(int drivers) {
        chain_.SetDrivers(drivers);
        link_.SetDrivers(drivers);
    }
    void WriteTo(int driver, const std::string& address, std::uint8_t data) {
        link_.SetCurrentDriver(driver);
        link_.WriteRegister(Byte(address), data);
    }
    std::string ReadFrom(int driver, const std::string& address) {
        link_.SetCurrentDriver(driver);
        // Setting bit 7 turns a register address into its read form, so 00000100 is sent as 0x84.
        return Bin(link_.ReadRegister(static_cast<std::uint8_t>(Byte(address) | 0x80)));
    }
    // Goes up to the largest possible chain, not the current length, so a stray write to a driver
    // outside the chain shows up as well. Drivers are numbered from 1.
    std::vector<DriverRegisters> AllRegisters() const {
        std::vector<DriverRegisters> all;
        for (int d = 1; d <= DriverChain::kMaxDrivers; ++d) {
            all.push_back(chain_.driver(d).Registers());
        }
        return all;
    }

    // The order of these members matters: the port is built on the chain, and the link on the port
    // and the clock, so each must be declared after what it uses.
    DriverChain chain_{1};
    SimulatedPort port_{chain_};
    StoppedClock ticks_;
    SerialLink link_{port_, ticks_};
};

struct WriteCase {
    int drivers;
    int current;
    bool global;
};

class WriteReachesDrivers : public LinkToChainTest,
                            public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteReachesDrivers, RealFrameOnlyWhereAddressed) {
    const WriteCase c = GetParam();
    UseChainOf(c.drivers);
    link_.SetGlobalWrite(c.global);
    WriteTo(c.current, "00000011", 0xA5);

    for (int d = 1; d <= c.drivers; ++d) {
        SCOPED_TRACE(d);
        const Driver& driver = chain_.driver(d);
        DriverRegisters expected;
        if (c.global || d == c.current) {
            // Digit addresses start at 1, so address 3 is element 2. The frame carries the address
            // in its high byte and the data in its low byte: 03 and A5 make 0x03A5.
            expected.digits[2] = 0xA5;
            EXPECT_EQ(driver.LastFrame(), 0x03A5);
        } else {
            // Drivers that are not addressed still receive a frame, because the chain shifts
            // through them; theirs has address 0 and leaves the registers at their defaults.
            EXPECT_EQ(driver.LastFrame(), 0x00FF);
        }
        EXPECT_EQ(driver.Registers(), expected);
    }
    for (int d = c.drivers + 1; d <= DriverChain::kMaxDrivers; ++d) {
        EXPECT_FALSE(chain_.driver(d).HasLatched()) << d;
    }
    // The frames for the whole chain are shifted in first and latched together, so one write is
    // one latch whatever the length.
    EXPECT_EQ(chain_.LatchCount(), 1u);
}

// For 3 and 16 drivers the current one is taken at the start, inside and at the end of the chain,
// where an error in the frame count or order would show.
INSTANTIATE_TEST_SUITE_P(ChainLengths, WriteReachesDrivers,
                         ::testing::Values(WriteCase{1, 1, false}, WriteCase{1, 1, true},
                                           WriteCase{3, 1, false}, WriteCase{3, 2, false},
                                           WriteCase{3, 3, false}, WriteCase{3, 2, true},
                                           WriteCase{16, 1, false}, WriteCase{16, 7, false},
                                           WriteCase{16, 16, false}, WriteCase{16, 9, true}));

TEST_F(LinkToChainTest, TestStreamNoOpWriteChangesNothing) {
    UseChainOf(4);
    for (int d = 1; d <= 4; ++d) {
        WriteTo(d, "00000001", static_cast<std::uint8_t>(0x10 * d + 1));
        WriteTo(d, "00001100", 0x01);
    }
    const std::vector<DriverRegisters> before = AllRegisters();

    // Global mode is the harder case for a no-op, since anything it wrote would reach all four
    // drivers.
    link_.SetGlobalWrite(true);
    link_.SetCurrentDriver(2);
    link_.WriteNoOp();

    EXPECT_EQ(AllRegisters(), before);
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(chain_.driver(d).LastFrame(), 0x00FF) << d;
    }
}

// Every driver gets its own value, so a read that samples the wrong driver, the wrong
// bits or in the wrong order shows up as a different value.
std::uint8_t ValueFor(int driver, const std::string& address) {
    // For address 00000001, driver 1 gets 0x81 ^ 0x26 ^ 0x01 = 0xA6 and driver 2 gets 0x81 ^ 0x4C
    // ^ 0x01 = 0xCC. For driver 16 the product is 0x260 and the cast keeps the low byte, giving
    // 0xE0. The values stay distinct across 16 drivers.
    return static_cast<std::uint8_t>(0x81 ^ (driver * 0x26) ^ std::stoi(address, nullptr, 2));
}

class ReadBack : public LinkToChainTest,
                 public ::testing::WithParamInterface<std::tuple<int, std::string>> {};

TEST_P(ReadBack, ReturnsWhatWasWrittenToEveryCurrentDriver) {
    const auto [drivers, address] = GetParam();
    UseChainOf(drivers);
    // The whole chain is filled before the first read, so a read that picks up a neighbour finds
    // that neighbour's value and not a default.
    for (int d = 1; d <= drivers; ++d) {
        WriteTo(d, address, ValueFor(d, address));
    }
    const std::vector<DriverRegisters> written = AllRegisters();

    for (int d0 = 1; d0 <= drivers; ++d0) {
        EXPECT_EQ(ReadFrom(d0, address), Bin(ValueFor(d0, address))) << "driver " << d0;
    }
    EXPECT_EQ(AllRegisters(), written) << "a read changed a register";
}

INSTANTIATE_TEST_SUITE_P(ChainsAndRegisters, ReadBack,
                         ::testing::Combine(::testing::Values(1, 2, 3, 7, 16),
                                            ::testing::Values("00000001", "00000100", "00001000",
                                                              "00001001", "00001010", "00001011",
                                                              "00001100", "00001111")));

TEST_F(LinkToChainTest, ReadOfNoOpOrUnusedRegisterIsZero) {
    UseChainOf(3);
    for (int d = 1; d <= 3; ++d) {
        // Real registers are filled with ones first, so a read that strayed into one of them could
        // not come back as zero.
        WriteTo(d, "00000001", 0xFF);
        WriteTo(d, "00001111", 0xFF);
    }
    for (const std::string address : {"00000000", "00001101", "00001110"}) {
        EXPECT_EQ(ReadFrom(2, address), "00000000") << address;
    }
}

TEST_F(LinkToChainTest, LengthChangeKeepsRegisters) {
    UseChainOf(3);
    for (int d = 1; d <= 3; ++d) {
        WriteTo(d, "00001010", ValueFor(d, "00001010"));
    }
    // Drivers 2 and 3 are now cut off but must keep their values. The write that follows reaches
    // driver 1 alone, which the reads after growing back to three confirm.
    UseChainOf(1);
    EXPECT_EQ(ReadFrom(1, "00001010"), Bin(ValueFor(1, "00001010")));
    WriteTo(1, "00001010", 0x0C);

    UseChainOf(3);
    EXPECT_EQ(ReadFrom(1, "00001010"), Bin(0x0C));
    for (int d = 2; d <= 3; ++d) {
        EXPECT_EQ(ReadFrom(d, "00001010"), Bin(ValueFor(d, "00001010"))) << d;
    }
}

TEST(SimulatedPortTest, ReadGivesDoutOnStatusBitFiveOnly) {
    DriverChain chain(1);
    SimulatedPort port(chain);
    // Shift a single 1 into the top bit, then let CLK fall to show it on DOUT.
    port.Write(0x04);
    // Bit 0 is CLK and bit 2 is DIN. Going from 0x04 to 0x05 raises CLK with DIN already high,
    // which shifts in the 1.
    port.Write(0x05);
    // Fifteen more clocks with DIN low push the 1 to the top of the 16-bit register. CLK is left
    // high, so DOUT has not yet changed when it is read below.
    for (int bit = 2; bit <= 16; ++bit) {
        port.Write(0x00);
        port.Write(0x01);
    }
    EXPECT_EQ(port.Read(), 0x00);
    EXPECT_FALSE(port.Dout());
    port.Write(0xF8);  // CLK falls; bits above DIN are not wired
    EXPECT_EQ(port.Read(), 0x20);
    EXPECT_TRUE(port.Dout());
}

}  // namespace
}  // namespace kld::sim
