#pragma once

#include <array>
#include <cstdint>

namespace kld::sim {

// Segment bits of one digit, as the driver's undecoded digit data: bit 7 the decimal
// point, bits 6 to 0 the segments A, B, C, D, E, F, G.
enum Segment : std::uint8_t {
    SegDp = 0x80, SegA = 0x40, SegB = 0x20, SegC = 0x10,
    SegD = 0x08, SegE = 0x04, SegF = 0x02, SegG = 0x01,
};

// The registers of one driver chip; all zero at power-up.
struct DriverRegisters {
    std::array<std::uint8_t, 8> digits{};  // digit 0 to 7 (addresses 1 to 8)
    std::uint8_t decodeMode = 0;            // address 9
    std::uint8_t intensity = 0;             // address A
    std::uint8_t scanLimit = 0;             // address B
    std::uint8_t shutdown = 0;              // address C: bit 0 set is normal operation
    std::uint8_t displayTest = 0;           // address F: bit 0 set lights everything
};

// What a driver's eight digits show.
struct DriverDisplay {
    std::array<std::uint8_t, 8> segments{};  // per digit 0 to 7, lit segments (Segment bits)
    int brightness = 0;                      // 0 to 15, the intensity lit segments show at
};

// One driver chip of the chain: its 16-bit shift register, its registers and the last
// frame it latched.
class Driver {
public:
    const DriverRegisters& Registers() const { return registers_; }
    // The last 16-bit frame taken over at a rising edge of LOAD/CS (address high byte).
    std::uint16_t LastFrame() const { return lastFrame_; }
    // Whether the driver has latched any frame since power-up.
    bool HasLatched() const { return hasLatched_; }
    DriverDisplay Display() const;

private:
    friend class DriverChain;
    DriverRegisters registers_;
    std::uint16_t shift_ = 0;
    bool dout_ = false;
    std::uint16_t lastFrame_ = 0;
    bool hasLatched_ = false;
};

// Up to 16 drivers wired in a daisy chain to the port's data lines: CLK and LOAD/CS
// reach every driver, DIN feeds driver 1, each driver's DOUT feeds the next driver's DIN
// and the last driver's DOUT comes back to the port.
class DriverChain {
public:
    static constexpr int kMaxDrivers = 16;

    explicit DriverChain(int length = 1);

    // 1 to kMaxDrivers; the drivers keep their registers when the chain changes length.
    void SetLength(int length);
    int Length() const { return length_; }

    // The lines as the data register drives them: bit 0 CLK, bit 1 LOAD/CS, bit 2 DIN.
    void Drive(std::uint8_t dataRegister);
    // DOUT of the last driver of the chain.
    bool Dout() const;

    // Driver 1 is the one whose DIN is wired to the port.
    const Driver& driver(int number) const;

    // Grows by one at every latch; lets a display notice changes without a callback.
    std::uint64_t LatchCount() const { return latchCount_; }

private:
    std::array<Driver, kMaxDrivers> drivers_{};
    int length_ = 1;
    std::uint8_t lines_ = 0;
    std::uint64_t latchCount_ = 0;
};

}  // namespace kld::sim
