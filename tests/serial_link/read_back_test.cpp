/*
 * Checks how a SerialLink reads a register back: it shifts a request to every driver and latches
 * it, shifts a stream of No-Op frames, and samples the status port on eight clock pulses of that
 * second stream. A real link runs against a recording port whose status reads are answered by a
 * script, and Samples() then places each read among the recorded writes. The driver count, current
 * driver and script have to be set before ReadRegister, and the driver count must stay unchanged
 * until Samples() has run, because it locates the read-out stream from that count.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/serial_link/link_fixture.h"

namespace kld::testing {
namespace {

// The chain's far end as the status register shows it: DOUT high at the listed status
// reads (counted from 1), low at the others. Every other status bit reads high, so a
// link that looks at more than bit 5 gets wrong results.
class DoutScript final : public PortIo {
public:
    void Write(std::uint8_t) override {}
    // The count goes up even with allHigh set, because ++reads is evaluated first. 0xDF is 1101
    // 1111, so a low DOUT differs from a high one in bit 5 alone.
    std::uint8_t Read() override { return highAt.contains(++reads) || allHigh ? 0xFF : 0xDF; }
    std::set<int> highAt;
    bool allHigh = false;
    int reads = 0;
};

class ReadBackTest : public ::testing::Test {
protected:
    // The number of each status read's preceding write (from 1) and the number of clock
    // pulses of the read-out stream before it.
    struct Sample {
        std::size_t afterWrite;
        int readOutPulse;
    };
    std::vector<Sample> Samples() const {
        std::vector<Sample> samples;
        std::size_t writes = 0;
        int pulses = 0;
        // A stream is one opening write, two writes for each of a driver's 16 bits, and a closing
        // pair. With one driver the request and its latch take 32 + 3 = 35 writes, so write 36 is
        // the first of the read-out; the second stream needs no opening write.
        const std::size_t readOutStart = 32 * static_cast<std::size_t>(link.Drivers()) + 3;
        for (const PortEvent& event : port.Events()) {
            if (event.kind == PortEvent::Kind::Write) {
                ++writes;
                // Each bit is a write with CLK (bit 0) low, then one with it high, so the odd
                // values count the pulses.
                if (writes > readOutStart && (event.value & 1) != 0) {
                    ++pulses;
                }
            } else {
                samples.push_back({writes, pulses});
            }
        }
        return samples;
    }

    // Members are built in this order: port needs dout, and link needs port and ticks.
    DoutScript dout;
    RecordingPort port{dout};
    FakeTicks ticks;
    SerialLink link{port, ticks};
};

TEST_F(ReadBackTest, OneDriverRegisterOne) {
    // The first sample becomes the top bit: reads 3, 4 and 8 high give 0011 0001, or 0x31.
    dout.highAt = {3, 4, 8};
    EXPECT_EQ(link.ReadRegister(0x81), 0x31);

    const auto expected =
        Joined({{2}, BitWrites("1000000111111111"), {0, 2}, BitWrites(kNoOpFrame), {0, 2}});
    EXPECT_EQ(port.WrittenValues(), expected);
    ASSERT_EQ(port.WrittenValues().size(), 69u);

    std::vector<std::size_t> sampledAfter;
    for (const Sample& sample : Samples()) {
        sampledAfter.push_back(sample.afterWrite);
    }
    // Pulse k of the read-out is write 35 + 2k, so pulses 9 to 16, the second half of the frame,
    // are writes 53 to 67.
    EXPECT_EQ(sampledAfter, (std::vector<std::size_t>{53, 55, 57, 59, 61, 63, 65, 67}));
}

struct SampleCase {
    int currentDriver;
    int firstPulse;  // of the read-out stream; the eight samples follow it and the next 7
};

class ReadBackSampleTest : public ReadBackTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(ReadBackSampleTest, ThreeDriversSampleTheCurrentDriversDataBits) {
    link.SetDrivers(3);
    link.SetCurrentDriver(GetParam().currentDriver);
    dout.allHigh = true;
    EXPECT_EQ(link.ReadRegister(0x83), 0xFF);

    const auto writes = port.WrittenValues();
    ASSERT_EQ(writes.size(), 64u * 3 + 5);
    // Every driver gets the same request, whichever driver is current.
    EXPECT_EQ(ShiftedFrames(writes, 1, 3), std::vector<std::string>(3, "1000001111111111"));
    EXPECT_EQ(ShiftedFrames(writes, 32 * 3 + 3, 3), std::vector<std::string>(3, kNoOpFrame));

    const auto samples = Samples();
    ASSERT_EQ(samples.size(), 8u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].readOutPulse, GetParam().firstPulse + static_cast<int>(i));
        // Directly after the write that raised CLK.
        EXPECT_EQ(writes[samples[i].afterWrite - 1], 5);
    }
}

// The highest-numbered driver's bits come out first, so firstPulse is 16 * (3 - currentDriver) +
// 9: 9, 25 and 41 for drivers 3, 2 and 1.
INSTANTIATE_TEST_SUITE_P(Drivers, ReadBackSampleTest,
                         ::testing::Values(SampleCase{3, 9}, SampleCase{2, 25}, SampleCase{1, 41}));

// writes is 64 * numDrivers + 5, for example 64 * 16 + 5 = 1029.
struct ReadCountCase {
    int numDrivers;
    std::size_t writes;
};

class ReadBackCountTest : public ReadBackTest,
                          public ::testing::WithParamInterface<ReadCountCase> {};

TEST_P(ReadBackCountTest, WritesAndEightStatusReads) {
    link.SetDrivers(GetParam().numDrivers);
    link.SetCurrentDriver(1);
    link.ReadRegister(0x8A);
    const auto writes = port.WrittenValues();
    ASSERT_EQ(writes.size(), GetParam().writes);
    EXPECT_EQ(port.Events().size() - writes.size(), 8u);
    EXPECT_EQ(writes[writes.size() - 2], 0);
    EXPECT_EQ(writes.back(), 2);
}

INSTANTIATE_TEST_SUITE_P(Chains, ReadBackCountTest,
                         ::testing::Values(ReadCountCase{1, 69}, ReadCountCase{2, 133},
                                           ReadCountCase{16, 1029}));

TEST_F(ReadBackTest, DoutLowThroughoutGivesZeros) {
    EXPECT_EQ(link.ReadRegister(0x81), 0x00);
    EXPECT_EQ(Samples().size(), 8u);
}

TEST_F(ReadBackTest, CurrentDriverOutOfRangeSamplesNothing) {
    link.SetDrivers(2);
    RecordingPort inRange;
    SerialLink reference{inRange, ticks};
    reference.SetDrivers(2);
    reference.ReadRegister(0x81);

    // With DOUT high, even one stray sample would set a bit in the result, so 0x00 cannot come
    // from a low line.
    dout.allHigh = true;
    for (const std::int16_t outside : {0, 3, -1}) {
        port.Clear();
        link.SetCurrentDriver(outside);
        EXPECT_EQ(link.ReadRegister(0x81), 0x00) << outside;
        EXPECT_TRUE(Samples().empty()) << outside;
        EXPECT_EQ(port.WrittenValues(), inRange.WrittenValues()) << outside;
    }
}

TEST_F(ReadBackTest, GlobalWriteChangesNothing) {
    link.SetDrivers(4);
    link.SetCurrentDriver(2);
    dout.highAt = {1, 5};
    EXPECT_EQ(link.ReadRegister(0x82), 0x88);
    const auto withoutGlobal = port.Events();

    port.Clear();
    // The script counts reads across calls. Without the reset the second call would take reads 9
    // to 16, miss the entries 1 and 5, and return 0x00 instead of 0x88.
    dout.reads = 0;
    link.SetGlobalWrite(true);
    EXPECT_EQ(link.ReadRegister(0x82), 0x88);
    EXPECT_EQ(port.Events(), withoutGlobal);
}

struct AddressCase {
    std::uint8_t address;
    std::string sentAddress;
};

class ReadBackAddressTest : public ReadBackTest,
                            public ::testing::WithParamInterface<AddressCase> {};

// The address goes out as given, with no read flag added: 0x00 stays all zeros, and 0xD0 keeps its
// top bit.
TEST_P(ReadBackAddressTest, SendsEightAddressBits) {
    link.ReadRegister(GetParam().address);
    EXPECT_EQ(ShiftedFrames(port.WrittenValues(), 1, 1).front(),
              GetParam().sentAddress + "11111111");
}

INSTANTIATE_TEST_SUITE_P(Addresses, ReadBackAddressTest,
                         ::testing::Values(AddressCase{0xD0, "11010000"},
                                           AddressCase{0x83, "10000011"},
                                           AddressCase{0x00, "00000000"}));

}  // namespace
}  // namespace kld::testing
