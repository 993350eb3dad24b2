#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "chain_sim/chain_wiring.h"
#include "protocol/wire.h"

namespace kld::sim {

// Segment bits of one digit, as the driver's undecoded digit data: bit 7 the decimal
// point, bits 6 to 0 the segments A, B, C, D, E, F, G.
enum Segment : std::uint8_t {
    SegDp = 0x80,
    SegA = 0x40,
    SegB = 0x20,
    SegC = 0x10,
    SegD = 0x08,
    SegE = 0x04,
    SegF = 0x02,
    SegG = 0x01,
};

// The segments of the code-B characters, in the order of their codes 0x00 to 0x0F.
inline constexpr std::array<std::uint8_t, 16> kCodeBSegments = {
    SegA | SegB | SegC | SegD | SegE | SegF,         // 0
    SegB | SegC,                                     // 1
    SegA | SegB | SegD | SegE | SegG,                // 2
    SegA | SegB | SegC | SegD | SegG,                // 3
    SegB | SegC | SegF | SegG,                       // 4
    SegA | SegC | SegD | SegF | SegG,                // 5
    SegA | SegC | SegD | SegE | SegF | SegG,         // 6
    SegA | SegB | SegC,                              // 7
    SegA | SegB | SegC | SegD | SegE | SegF | SegG,  // 8
    SegA | SegB | SegC | SegD | SegF | SegG,         // 9
    SegG,                                            // -
    SegA | SegD | SegE | SegF | SegG,                // E
    SegB | SegC | SegE | SegF | SegG,                // H
    SegD | SegE | SegF,                              // L
    SegA | SegB | SegE | SegF | SegG,                // P
    0,                                               // blank
};
// The characters themselves, in the same order.
inline constexpr std::string_view kCodeBCharacters = "0123456789-EHLP ";

// The registers of one driver chip; all zero at power-up.
struct DriverRegisters {
    std::array<std::uint8_t, 8> digits{};  // digit 0 to 7 (addresses 1 to 8)
    std::uint8_t decodeMode = 0;           // address 9
    std::uint8_t intensity = 0;            // address A
    std::uint8_t scanLimit = 0;            // address B
    std::uint8_t shutdown = 0;             // address C: bit 0 set is normal operation
    std::uint8_t displayTest = 0;          // address F: bit 0 set lights everything
    friend bool operator==(const DriverRegisters&, const DriverRegisters&) = default;
};

// What a driver's eight digits show, derived from its registers in this order:
// - display test (bit 0 of address F set): every segment and decimal point of all eight
//   digits lit (0xFF each) at brightness 15, whatever shutdown and scan limit say;
// - otherwise shutdown (bit 0 of address C clear, as at power-up): every digit dark
//   (0) and brightness 0;
// - otherwise digits 0 to the scan limit (low 3 bits of address B) show their data and
//   the digits above it are dark (0); brightness is the intensity's low 4 bits, 0 to 15.
//   A digit n whose decode bit (bit n of address 9) is set shows the code-B character of
//   its low 4 bits (0 to 9, then "-", E, H, L, P and blank for 0x0A to 0x0F) with its
//   bit 7 as the decimal point; any other digit shows its data bits as Segment bits.
// A digit that is lit shows at `brightness`; a dark digit has segments 0.
struct DriverDisplay {
    std::array<std::uint8_t, 8> segments{};  // per digit 0 to 7, lit segments (Segment bits)
    int brightness = 0;                      // 0 to 15, the intensity lit segments show at
    friend bool operator==(const DriverDisplay&, const DriverDisplay&) = default;
};

// One driver chip of the chain: its registers and the last frame it latched. Its shift
// register lives in the chain, which clocks all drivers at once.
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
    // Takes over a latched frame; returns what the shift register holds afterwards.
    std::uint16_t Latch(std::uint16_t frame);

    DriverRegisters registers_;
    std::uint16_t lastFrame_ = 0;
    bool hasLatched_ = false;
};

// Up to 32 drivers wired in a daisy chain to the port's data lines: CLK and LOAD/CS
// reach every driver, DIN feeds driver 1, each driver's DOUT feeds the next driver's DIN
// and the last driver's DOUT comes back to the port. Its wiring may differ from what the
// bench is set up for (ChainWiring): a length of its own, a broken link, DOUT open.
//
// Each driver shifts its 16-bit register at every rising edge of CLK while LOAD/CS is
// low, taking in the DOUT level its predecessor showed before the edge (driver 1: DIN).
// DOUT is the register's top bit as it stood at the last falling edge of CLK. At a
// rising edge of LOAD/CS every driver of the chain takes over its frame: a write to the
// register its low four address bits name (No-Op 0 and the unused D and E change
// nothing), or, when the address has bit 7 set, a read request that loads the shift
// register with the address and the named register's value (0 for No-Op and unused), so
// that the No-Op frames of the read-out stream carry that value to the far end.
class DriverChain {
public:
    // The longest chain the bench drives, and the longest it can be wired as.
    static constexpr int kMaxDrivers = wire::kMaxDrivers;
    static constexpr int kLongest = wire::kLongestCountedChain;

    // Throws std::out_of_range unless length is 1 to kLongest.
    explicit DriverChain(int length = 1);

    // The chain's length: 1 to kLongest; the drivers keep their registers when the chain
    // changes length. Throws std::out_of_range otherwise: no wiring has a chain that long.
    void SetDrivers(int length);
    int Drivers() const { return length_; }

    // The length the bench is set up for: the chain takes it unless its wiring has a
    // length of its own.
    void FollowSetup(int drivers);
    // Takes its own length from the wiring, if it has one; a break beyond kLongest never
    // reaches a driver.
    void SetWiring(const ChainWiring& wiring);
    const ChainWiring& Wiring() const { return wiring_; }
    // Whether what the port shifts in reaches the driver: false beyond a broken link.
    bool Reachable(int number) const;

    // The lines as the data register drives them: bit 0 CLK, bit 1 LOAD/CS, bit 2 DIN;
    // other bits are ignored. When one write moves CLK and LOAD/CS together, the clock
    // edge comes first and sees the new levels of LOAD/CS and DIN. Inline: every port
    // write of the simulated chain comes through here.
    void Drive(std::uint8_t dataRegister) {
        const std::uint8_t lines = dataRegister & (wire::kClk | wire::kLoadCs | wire::kDin);
        const std::uint8_t changed = lines ^ lines_;
        lines_ = lines;
        if (changed & wire::kClk) {
            if ((lines & wire::kClk) == 0) {
                TakeDout();
            } else if ((lines & wire::kLoadCs) == 0) {
                ShiftIn((lines & wire::kDin) != 0);
            }
        }
        if ((changed & wire::kLoadCs) && (lines & wire::kLoadCs)) {
            Latch();
        }
    }
    // The port's DOUT input: the last driver's DOUT, or high (its pull-up) when nothing
    // drives it.
    bool Dout() const { return dout_ || !doutDriven_; }

    // Driver 1 is the one whose DIN is wired to the port. All kLongest drivers exist,
    // those beyond Drivers() included; throws std::out_of_range outside 1 to kLongest.
    const Driver& driver(int number) const;

    // Grows by one at every latch.
    std::uint64_t LatchCount() const { return latchCount_; }

    // Called after every latch and every change of length, the only moments what the
    // drivers show can change; never on a clock edge, so shifting costs nothing more. One
    // observer at a time; an empty function removes it. Watching leaves the chain as it
    // is, so a display that only reads the chain may set it.
    void SetObserver(std::function<void()> observer) const { observer_ = std::move(observer); }

private:
    // The shift registers side by side, driver 1 in the low 16 bits of the first word, so
    // one rising edge shifts the whole chain as one number of 16 bits a driver.
    static constexpr int kWords = kLongest * 16 / 64;
    using ChainBits = std::array<std::uint64_t, kWords>;

    // Each driver takes in its predecessor's DOUT, which at a rising edge always equals
    // that register's top bit: the falling edge before set it, and a latch keeps every
    // top bit (a request loads its own address, whose bit 7 is set). So the whole chain
    // shifts as one number. The bits shifted in are gathered, up to 64, and the chain
    // shifted by all of them at once, at a latch or a change of wiring; behind a broken
    // link the chain shifts at every edge, so that the stuck bit stays put.
    void ShiftIn(bool din) {
        if (stuckBit_ >= 0) [[unlikely]] {
            ShiftWithStuckBit(din);
            return;
        }
        pending_ = (pending_ << 1) | (din ? 1 : 0);
        if (++pendingCount_ == 64) [[unlikely]] {
            ApplyPending();
        }
    }
    // At a falling edge of CLK each driver's DOUT shows its register's top bit; only the
    // last driver's reaches the port. Between a falling edge and the next rising one only
    // a latch moves the registers, and a latch keeps every top bit. With k bits still to
    // be shifted in, that bit sits k places lower in the chain, or among those k bits.
    void TakeDout() {
        const int bit = lastTop_ - pendingCount_;
        dout_ = bit >= 0 ? (shift_[static_cast<std::size_t>(bit) / 64] >> (bit % 64)) & 1
                         : (pending_ >> lastTop_) & 1;
    }
    void ApplyPending();
    void ShiftWithStuckBit(bool din);
    void Latch();
    void Notify() const;
    void Rewire();

    std::array<Driver, kLongest> drivers_{};
    ChainBits shift_{};
    // The bits shifted in but not yet into shift_, the latest in bit 0, and how many.
    std::uint64_t pending_ = 0;
    int pendingCount_ = 0;
    // The last driver's DOUT, and where its register's top bit sits in shift_.
    bool dout_ = false;
    int lastTop_ = wire::kFrameBits - 1;
    int length_ = 1;
    // The words the chain's drivers take: only these are clocked.
    std::size_t wordsInUse_ = 1;
    ChainWiring wiring_;
    // Driver K + 1's first bit behind a broken link, which no clock edge moves; -1 when no
    // driver of the chain stands behind one.
    int stuckBit_ = -1;
    bool doutDriven_ = true;
    // The pull-up resistors on the chip side hold all three lines high until the port
    // drives them.
    std::uint8_t lines_ = 0x07;
    std::uint64_t latchCount_ = 0;
    mutable std::function<void()> observer_;
};

}  // namespace kld::sim
