#include <gtest/gtest.h>

#include <vector>

#include "tests/chain_sim/chain_driving.h"
#include "chain_sim/driver_chain.h"

namespace kld::sim {
namespace {

constexpr std::uint8_t kDecodeMode = 0x09;
constexpr std::uint8_t kIntensity = 0x0A;
constexpr std::uint8_t kScanLimit = 0x0B;
constexpr std::uint8_t kShutdown = 0x0C;
constexpr std::uint8_t kDisplayTest = 0x0F;

constexpr std::uint8_t DigitAddress(int digit) { return static_cast<std::uint8_t>(digit + 1); }

// One driver written through its wires, as the bench would.
class DriverDisplayTest : public ::testing::Test {
protected:
    void Write(std::uint8_t address, std::uint8_t data) {
        testing::WriteTo(chain_, 1, address, data);
    }
    void WriteAllDigits(std::uint8_t data) {
        for (int digit = 0; digit < 8; ++digit) {
            Write(DigitAddress(digit), data);
        }
    }
    // Out of shutdown, all eight digits scanned, undecoded.
    void TurnOn() {
        Write(kShutdown, 0x01);
        Write(kScanLimit, 0x07);
    }
    DriverDisplay Shown() const { return chain_.driver(1).Display(); }

    DriverChain chain_{1};
};

TEST_F(DriverDisplayTest, PowerUpIsShutDownAndDark) {
    WriteAllDigits(0xFF);
    Write(kIntensity, 0x0F);
    Write(kScanLimit, 0x07);
    EXPECT_EQ(Shown(), DriverDisplay{});
}

TEST_F(DriverDisplayTest, CodeBFontForEveryCode) {
    struct Case {
        std::uint8_t code;
        std::uint8_t segments;
    };
    const std::vector<Case> font = {
        {0x0, SegA | SegB | SegC | SegD | SegE | SegF},
        {0x1, SegB | SegC},
        {0x2, SegA | SegB | SegD | SegE | SegG},
        {0x3, SegA | SegB | SegC | SegD | SegG},
        {0x4, SegB | SegC | SegF | SegG},
        {0x5, SegA | SegC | SegD | SegF | SegG},
        {0x6, SegA | SegC | SegD | SegE | SegF | SegG},
        {0x7, SegA | SegB | SegC},
        {0x8, SegA | SegB | SegC | SegD | SegE | SegF | SegG},
        {0x9, SegA | SegB | SegC | SegD | SegF | SegG},
        {0xA, SegG},                              // -
        {0xB, SegA | SegD | SegE | SegF | SegG},  // E
        {0xC, SegB | SegC | SegE | SegF | SegG},  // H
        {0xD, SegD | SegE | SegF},                // L
        {0xE, SegA | SegB | SegE | SegF | SegG},  // P
        {0xF, 0},                                 // blank
    };
    TurnOn();
    Write(kDecodeMode, 0xFF);
    for (const Case& c : font) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // Bits 4 to 6 are not part of the code; bit 7 is the decimal point.
        Write(DigitAddress(0), c.code);
        Write(DigitAddress(5), static_cast<std::uint8_t>(0x70 | c.code));
        Write(DigitAddress(7), static_cast<std::uint8_t>(0x80 | c.code));
        const DriverDisplay shown = Shown();
        EXPECT_EQ(shown.segments[0], c.segments);
        EXPECT_EQ(shown.segments[5], c.segments);
        EXPECT_EQ(shown.segments[7], c.segments | SegDp);
    }
}

TEST_F(DriverDisplayTest, DecodeBitChoosesFontPerDigit) {
    TurnOn();
    WriteAllDigits(0x85);
    Write(kDecodeMode, 0b0100'0100);  // digits 2 and 6
    constexpr std::uint8_t kRaw = SegDp | SegE | SegG;
    constexpr std::uint8_t kFive = SegDp | SegA | SegC | SegD | SegF | SegG;
    const std::array<std::uint8_t, 8> expected = {kRaw, kRaw, kFive, kRaw, kRaw, kRaw, kFive, kRaw};
    EXPECT_EQ(Shown().segments, expected);
}

TEST_F(DriverDisplayTest, UndecodedDigitShowsDataBitsAsSegments) {
    TurnOn();
    for (const std::uint8_t data : {0x00, 0x80, 0x41, 0x3E, 0xFF}) {
        Write(DigitAddress(4), data);
        EXPECT_EQ(Shown().segments[4], data);
    }
}

TEST_F(DriverDisplayTest, BrightnessIsLowFourBitsOfIntensity) {
    TurnOn();
    struct Case {
        std::uint8_t intensity;
        int brightness;
    };
    for (const Case& c : std::vector<Case>{{0x00, 0}, {0x07, 7}, {0x0F, 15}, {0xF3, 3}}) {
        Write(kIntensity, c.intensity);
        EXPECT_EQ(Shown().brightness, c.brightness) << static_cast<int>(c.intensity);
    }
}

TEST_F(DriverDisplayTest, ScanLimitDarkensDigitsAboveIt) {
    TurnOn();
    WriteAllDigits(0xFF);
    struct Case {
        std::uint8_t scanLimit;
        int lastLit;
    };
    for (const Case& c : std::vector<Case>{{0x00, 0}, {0x02, 2}, {0x07, 7}, {0xFA, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.scanLimit));
        Write(kScanLimit, c.scanLimit);
        const DriverDisplay shown = Shown();
        for (int digit = 0; digit < 8; ++digit) {
            EXPECT_EQ(shown.segments[digit], digit <= c.lastLit ? 0xFF : 0x00) << digit;
        }
    }
}

TEST_F(DriverDisplayTest, ShutdownBitZeroClearDarkensEverything) {
    WriteAllDigits(0xFF);
    Write(kScanLimit, 0x07);
    Write(kIntensity, 0x09);
    struct Case {
        std::uint8_t shutdown;
        bool lit;
    };
    for (const Case& c :
         std::vector<Case>{{0x00, false}, {0xFE, false}, {0x01, true}, {0x81, true}}) {
        SCOPED_TRACE(static_cast<int>(c.shutdown));
        Write(kShutdown, c.shutdown);
        DriverDisplay expected;
        if (c.lit) {
            expected.segments.fill(0xFF);
            expected.brightness = 9;
        }
        EXPECT_EQ(Shown(), expected);
    }
}

TEST_F(DriverDisplayTest, DisplayTestOverridesShutdownScanLimitAndIntensity) {
    Write(DigitAddress(0), 0x01);
    Write(kIntensity, 0x03);
    Write(kScanLimit, 0x00);
    Write(kDecodeMode, 0xFF);
    DriverDisplay allLit;
    allLit.segments.fill(0xFF);
    allLit.brightness = 15;
    for (const std::uint8_t shutdown : {0x00, 0x01}) {
        Write(kShutdown, shutdown);
        Write(kDisplayTest, 0x01);
        EXPECT_EQ(Shown(), allLit) << "shutdown " << static_cast<int>(shutdown);
        // Only bit 0 of the test register counts.
        Write(kDisplayTest, 0xFE);
        EXPECT_NE(Shown(), allLit) << "shutdown " << static_cast<int>(shutdown);
    }
}

}  // namespace
}  // namespace kld::sim
