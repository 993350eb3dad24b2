/*
 * Simulates the daisy chain at register level. Clock edges gather bits in pending_, and
 * ApplyPending moves them into shift_, where the drivers' 16-bit registers lie side by side. A
 * latch cuts that number into frames, hands one to each driver and stores back what the driver
 * returns, which is how read-out values enter the stream. Display derives the visible segments
 * from the registers on demand. Each change of length or wiring passes through Rewire, which
 * refreshes the values the inline clock code relies on.
 */
#include "chain_sim/driver_chain.h"

#include <stdexcept>
#include <string>

namespace kld::sim {

namespace {

using wire::kFrameBits;
using wire::kReadRequest;
constexpr int kDriversPerWord = 64 / kFrameBits;

constexpr int kFullBrightness = 15;

// The register a low address nibble names; nullptr for No-Op and the unused addresses.
std::uint8_t* RegisterAt(DriverRegisters& registers, int nibble) {
    switch (nibble) {
        case wire::reg::kDecodeMode:
            return &registers.decodeMode;
        case wire::reg::kIntensity:
            return &registers.intensity;
        case wire::reg::kScanLimit:
            return &registers.scanLimit;
        case wire::reg::kShutdown:
            return &registers.shutdown;
        case wire::reg::kDisplayTest:
            return &registers.displayTest;
        default:
            break;
    }
    // Digit addresses start at 1, so nibble 0 gives -1 and falls through to nullptr, as do the
    // unused addresses above the digits.
    const int digit = nibble - wire::reg::kDigit0;
    if (digit >= 0 && digit < wire::reg::kDigitCount) {
        return &registers.digits[static_cast<std::size_t>(digit)];
    }
    return nullptr;
}

void CheckLength(int length) {
    if (length < 1 || length > DriverChain::kLongest) {
        throw std::out_of_range("driver chain length " + std::to_string(length) +
                                " is outside 1 to " + std::to_string(DriverChain::kLongest));
    }
}

}  // namespace

DriverDisplay Driver::Display() const {
    DriverDisplay display;
    if (registers_.displayTest & 0x01) {
        display.segments.fill(0xFF);
        display.brightness = kFullBrightness;
        return display;
    }
    if ((registers_.shutdown & 0x01) == 0) {
        return display;
    }
    const int lastDigit = registers_.scanLimit & 0x07;
    for (int digit = 0; digit <= lastDigit; ++digit) {
        const auto index = static_cast<std::size_t>(digit);
        const std::uint8_t data = registers_.digits[index];
        const bool decoded = (registers_.decodeMode >> digit) & 0x01;
        display.segments[index] =
            decoded ? static_cast<std::uint8_t>((data & SegDp) | kCodeBSegments[data & 0x0F])
                    : data;
    }
    display.brightness = registers_.intensity & 0x0F;
    return display;
}

std::uint16_t Driver::Latch(std::uint16_t frame) {
    lastFrame_ = frame;
    hasLatched_ = true;
    const auto address = static_cast<std::uint8_t>(frame >> 8);
    std::uint8_t* target = RegisterAt(registers_, address & 0x0F);
    // A read leaves the register untouched. The returned frame repeats the full address, so its
    // top bit stays set as TakeDout and ShiftIn require.
    if (address & kReadRequest) {
        const std::uint8_t value = target ? *target : 0;
        return wire::Frame(address, value);
    }
    if (target) {
        *target = static_cast<std::uint8_t>(frame & 0xFF);
    }
    return frame;
}

DriverChain::DriverChain(int length) { SetDrivers(length); }

void DriverChain::SetDrivers(int length) {
    CheckLength(length);
    if (length == length_) {
        return;
    }
    length_ = length;
    Rewire();
    Notify();
}

void DriverChain::FollowSetup(int drivers) {
    if (!wiring_.drivers) {
        SetDrivers(drivers);
    }
}

void DriverChain::SetWiring(const ChainWiring& wiring) {
    // Checked before anything is assigned, so a throw leaves the old wiring and length in place.
    if (wiring.drivers) {
        CheckLength(*wiring.drivers);
    }
    wiring_ = wiring;
    // Wiring without its own length keeps the current one until FollowSetup or SetDrivers changes
    // it.
    length_ = wiring.drivers.value_or(length_);
    Rewire();
    // What the display shows of the wiring changes even when the length stays.
    Notify();
}

void DriverChain::Rewire() {
    // Must come first: the gathered bits were clocked under the old wiring and have to be shifted
    // across the old wordsInUse_.
    ApplyPending();
    // Rounds up to whole words: 5 drivers take 80 bits, so 2 words.
    wordsInUse_ = static_cast<std::size_t>((length_ * kFrameBits + 63) / 64);
    const bool broken = wiring_.brokenAfter.has_value();
    // With 5 drivers, a break after 3 gives bit 48, the lowest bit of driver 4. A break after 5
    // gives -1 and leaves the port's DOUT undriven instead.
    stuckBit_ = broken && *wiring_.brokenAfter < length_ ? *wiring_.brokenAfter * kFrameBits : -1;
    doutDriven_ = !wiring_.doutOpen && !(broken && *wiring_.brokenAfter >= length_);
    lastTop_ = length_ * kFrameBits - 1;
    // Setups change between frames, with the clock at rest after its falling edge: the
    // new last driver shows the top bit its register holds.
    TakeDout();
}

bool DriverChain::Reachable(int number) const {
    return !wiring_.brokenAfter || number <= *wiring_.brokenAfter;
}

void DriverChain::Notify() const {
    if (observer_) {
        observer_();
    }
}

void DriverChain::ApplyPending() {
    const int count = pendingCount_;
    if (count == 0) {
        return;
    }
    // Runs from the top word down because each word needs its lower neighbour's bits from before
    // the shift. A count of 64 is handled apart, since shifting a 64-bit value by 64 is undefined.
    for (std::size_t w = wordsInUse_ - 1; w > 0; --w) {
        shift_[w] =
            count == 64 ? shift_[w - 1] : (shift_[w] << count) | (shift_[w - 1] >> (64 - count));
    }
    shift_[0] = count == 64 ? pending_ : (shift_[0] << count) | pending_;
    pending_ = 0;
    pendingCount_ = 0;
}

void DriverChain::ShiftWithStuckBit(bool din) {
    std::uint64_t carry = din ? 1 : 0;
    for (std::size_t w = 0; w < wordsInUse_; ++w) {
        std::uint64_t& word = shift_[w];
        const std::uint64_t out = word >> 63;
        word = (word << 1) | carry;
        carry = out;
    }
    // The shift has just moved the preceding driver's top bit, or DIN for a break at 0, into this
    // place; clearing it makes the driver behind the break read low.
    shift_[static_cast<std::size_t>(stuckBit_ / 64)] &= ~(1ULL << (stuckBit_ % 64));
}

void DriverChain::Latch() {
    // Frames are cut from shift_, so bits still waiting in pending_ have to be moved in first.
    ApplyPending();
    for (int d = 0; d < length_; ++d) {
        std::uint64_t& word = shift_[d / kDriversPerWord];
        // Driver 6 has d = 5, so its frame sits in word 1 at offset 16.
        const int offset = (d % kDriversPerWord) * kFrameBits;
        const auto frame = static_cast<std::uint16_t>(word >> offset);
        const std::uint64_t loaded = drivers_[d].Latch(frame);
        // Replaces only this driver's 16 bits; for a write the same frame goes back unchanged.
        word = (word & ~(0xFFFFULL << offset)) | (loaded << offset);
    }
    ++latchCount_;
    Notify();
}

const Driver& DriverChain::driver(int number) const {
    if (number < 1 || number > kLongest) {
        throw std::out_of_range("driver number " + std::to_string(number) + " is outside 1 to " +
                                std::to_string(kLongest));
    }
    return drivers_[static_cast<std::size_t>(number - 1)];
}

}  // namespace kld::sim
