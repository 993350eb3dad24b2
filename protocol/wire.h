#pragma once

#include <cstdint>
#include <string>

#include "protocol/hex_text.h"

// The facts of the wire between the PC and a chain of KLD5310/KLD5312 drivers, written
// once: every other part of the bench names these.
namespace kld::wire {

// Data-register bits that drive the chain's three inputs; every other bit is written 0.
inline constexpr std::uint8_t kClk = 0x01;
inline constexpr std::uint8_t kLoadCs = 0x02;
inline constexpr std::uint8_t kDin = 0x04;
// Status-register bit that carries the last driver's DOUT (pin 12, used as read).
inline constexpr std::uint8_t kDoutStatus = 0x20;

// The status register sits one address above the data register.
inline constexpr std::uint16_t kStatusOffset = 1;

inline constexpr std::uint16_t kLpt1Base = 0x378;
inline constexpr std::uint16_t kLpt2Base = 0x278;

// "378h": a port's base address as the bench writes it.
inline std::string AddressText(std::uint16_t base) { return HexText(base) + "h"; }

// "LPT1" at 378h, "LPT2" at 278h; empty for any other base address.
inline std::string LptName(std::uint16_t base) {
    switch (base) {
        case kLpt1Base:
            return "LPT1";
        case kLpt2Base:
            return "LPT2";
        default:
            return {};
    }
}

// "LPT1 378h", "LPT2 278h", or "port 3BCh" for any other base address.
inline std::string PortName(std::uint16_t base) {
    const std::string lpt = LptName(base);
    return (lpt.empty() ? "port" : lpt) + " " + AddressText(base);
}

// Register addresses of the driver chip.
namespace reg {
inline constexpr std::uint8_t kNoOp = 0x00;
inline constexpr std::uint8_t kDigit0 = 0x01;  // digits 0 to 7 at 01 to 08
inline constexpr std::uint8_t kDecodeMode = 0x09;
inline constexpr std::uint8_t kIntensity = 0x0A;
inline constexpr std::uint8_t kScanLimit = 0x0B;
inline constexpr std::uint8_t kShutdown = 0x0C;
inline constexpr std::uint8_t kDisplayTest = 0x0F;
inline constexpr int kDigitCount = 8;

// The values that set a display up to show its digit registers as they are written.
inline constexpr std::uint8_t kTestOff = 0x00;          // display test
inline constexpr std::uint8_t kNoDecode = 0x00;         // decode mode: segments as written
inline constexpr std::uint8_t kScanAllDigits = 0x07;    // scan limit: digits 0 to 7
inline constexpr std::uint8_t kNormalOperation = 0x01;  // shutdown
}  // namespace reg

// An address with this bit set asks the driver for the named register's value instead
// of writing it.
inline constexpr std::uint8_t kReadRequest = 0x80;

// The frame every driver that is not addressed receives; it changes no register.
inline constexpr std::uint8_t kNoOpAddress = reg::kNoOp;
inline constexpr std::uint8_t kNoOpData = 0xFF;

// Bits of one driver's frame: the address byte, then the data byte, MSB first.
inline constexpr int kFrameBits = 16;

// One driver's frame as the link shifts it out.
constexpr std::uint16_t Frame(std::uint8_t address, std::uint8_t data) {
    return static_cast<std::uint16_t>(address << 8 | data);
}

// The longest chain the bench drives.
inline constexpr int kMaxDrivers = 16;

// The longest chain the chain check counts, and the longest the simulated chain can be
// wired as: twice what the bench drives, so that a chain that is too long is counted, not
// taken for one the bench can drive.
inline constexpr int kLongestCountedChain = 2 * kMaxDrivers;

}  // namespace kld::wire
