/*
 * Pins the exact wording the simulated chain's window shows: title, driver labels, register line,
 * the reason a driver is unreachable, and the last frame. Whole strings are compared, so a changed
 * space or dash fails too. Only the last-frame test sends writes through a simulated bench, and
 * its steps build on one another, since each text depends on what the drivers latched before.
 */
#include "sim_window/chain_texts.h"

#include <gtest/gtest.h>

#include "protocol/wire.h"
#include "tests/support/simulated_bench.h"

namespace kld {
namespace {

TEST(ChainTextsTest, TitleAndLabelsNameThePortAndTheDriver) {
    EXPECT_EQ(SimWindowTitle(wire::PortName(wire::kLpt2Base)),
              "Simulated driver chain \u2014 LPT2 278h");
    EXPECT_EQ(DriverLabel(1), "Driver 1");
    EXPECT_EQ(DriverLabel(16), "Driver 16");
}

// A break after driver 0 lies ahead of the first driver, so the wording turns from a driver's
// number to DIN.
TEST(ChainTextsTest, TitleAndUnreachableRowsNameTheOwnWiring) {
    EXPECT_EQ(SimWindowTitle("LPT1 378h", {.drivers = 17, .doutOpen = true}),
              "Simulated driver chain \u2014 LPT1 378h \u2014 17 drivers, DOUT not connected");
    EXPECT_EQ(SimWindowTitle("LPT1 378h", {.brokenAfter = 0}),
              "Simulated driver chain \u2014 LPT1 378h \u2014 DIN not connected");
    EXPECT_EQ(UnreachableText({.brokenAfter = 3}),
              "unreachable: the link after driver 3 is broken");
    EXPECT_EQ(UnreachableText({.brokenAfter = 0}), "unreachable: DIN is not connected");
}

// All five parameters share one type, so swapped arguments would still compile; their order is
// that of the values in the register line.
sim::DriverRegisters Registers(std::uint8_t decode, std::uint8_t intensity, std::uint8_t scan,
                               std::uint8_t shutdown, std::uint8_t test) {
    sim::DriverRegisters registers;
    registers.decodeMode = decode;
    registers.intensity = intensity;
    registers.scanLimit = scan;
    registers.shutdown = shutdown;
    registers.displayTest = test;
    return registers;
}

TEST(ChainTextsTest, RegisterLineShowsValuesInHexAndSwitchesInWords) {
    const struct {
        sim::DriverRegisters registers;
        const char* line;
    } cases[] = {
        // Power-up: everything zero, so the driver is shut down.
        {{}, "Decode 00  Intensity 00  Scan 00  Shutdown  Test off"},
        {Registers(0x0F, 0x08, 0x07, 0x01, 0x00),
         "Decode 0F  Intensity 08  Scan 07  Normal  Test off"},
        {Registers(0xFF, 0xFF, 0xFF, 0x01, 0x01),
         "Decode FF  Intensity FF  Scan FF  Normal  Test on"},
        // Only bit 0 switches: a register full of other bits still reads as off.
        {Registers(0xA5, 0x10, 0x08, 0xFE, 0xFE),
         "Decode A5  Intensity 10  Scan 08  Shutdown  Test off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RegisterLine(c.registers), c.line);
    }
}

TEST(ChainTextsTest, LastFrameShowsWhatEachDriverLatched) {
    testing::SimulatedBench bench(2);
    EXPECT_EQ(LastFrameText(bench.chain.driver(1)), "last frame: none yet");
    EXPECT_EQ(LastFrameText(bench.chain.driver(2)), "last frame: none yet");

    bench.Write(2, "0A", "08");
    // The driver written takes over its frame; the other one the No-Op frame.
    EXPECT_EQ(LastFrameText(bench.chain.driver(2)), "last frame: address 0A data 08");
    // One write shifts a frame for both drivers, so driver 1 no longer says "none yet" although
    // the write was meant for driver 2.
    EXPECT_EQ(LastFrameText(bench.chain.driver(1)), "last frame: address 00 data FF");

    // Now driver 1 is the one written, and its new frame replaces the No-Op one.
    bench.Write(1, "0F", "01");
    EXPECT_EQ(LastFrameText(bench.chain.driver(1)), "last frame: address 0F data 01");
}

}  // namespace
}  // namespace kld
