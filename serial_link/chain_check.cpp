#include "serial_link/chain_check.h"

#include <array>

#include "protocol/wire.h"
#include "serial_link/serial_link.h"

namespace kld {
namespace {

constexpr int kLongest = wire::kLongestCountedChain;
// The longest chain whose marker comes back: at that length the first marker word still
// comes back whole.
constexpr int kLongestSeen = 2 * kLongest;
constexpr int kMarkerWords = kLongestSeen + 1;
constexpr int kSamples = kMarkerWords * wire::kFrameBits;
// Bit 7 set in every marker's data byte: no run of the marker stream repeats within the
// stream at any shift, whole frames or not, so only the true length can match.
constexpr std::uint8_t kMarkerMark = 0x80;

bool Bit(const std::vector<std::uint16_t>& words, int index) {
    const std::uint16_t word = words[static_cast<std::size_t>(index / wire::kFrameBits)];
    return ((word >> (wire::kFrameBits - 1 - index % wire::kFrameBits)) & 1) != 0;
}

std::string Drivers(int count) {
    return std::to_string(count) + (count == 1 ? " driver" : " drivers");
}

// Identify's digits.
constexpr std::uint8_t kLowerD = 0x3D;  // segments B, C, D, E, G undecoded
constexpr std::uint8_t kCodeBBlank = 0x0F;
constexpr std::uint8_t kNumberDecode = 0x7F;  // digits 0 to 6 code B, digit 7 undecoded
constexpr std::uint8_t kHalfIntensity = 0x08;

// The data of digit `digit` (0 on the right) for driver `number`.
std::uint8_t IdentifyDigit(int number, int digit) {
    switch (digit) {
        case 7:
            return kLowerD;
        case 1:
            return number >= 10 ? static_cast<std::uint8_t>(number / 10 % 10) : kCodeBBlank;
        case 0:
            return static_cast<std::uint8_t>(number % 10);
        default:
            return kCodeBBlank;
    }
}

// One register of every driver the check can count, each with its own data.
template <typename DataFor>
void WriteEach(SerialLink& link, std::uint8_t address, DataFor dataFor) {
    std::array<std::uint16_t, kLongest> frames{};
    // The frame for the farthest driver first: the last one sent stays in driver 1.
    for (int number = kLongest; number >= 1; --number) {
        frames[static_cast<std::size_t>(kLongest - number)] = wire::Frame(address, dataFor(number));
    }
    link.ShiftFrames(frames);
}

}  // namespace

std::vector<std::uint16_t> ChainCheckWords() {
    std::vector<std::uint16_t> words;
    for (int k = 1; k <= kMarkerWords; ++k) {
        words.push_back(
            wire::Frame(wire::kNoOpAddress, static_cast<std::uint8_t>(kMarkerMark | k)));
    }
    return words;
}

ChainCheckResult ReadChainCheck(const std::vector<bool>& samples) {
    const std::vector<std::uint16_t> words = ChainCheckWords();
    const int count = std::min(static_cast<int>(samples.size()), kSamples);
    // The sample after clock s shows DOUT as the falling edge before it left it: the bit
    // that went in at clock s - 16 x N in a chain of N.
    for (int drivers = 1; drivers <= kLongestSeen; ++drivers) {
        const int delay = drivers * wire::kFrameBits;
        bool matches = count > delay;
        for (int s = delay; matches && s < count; ++s) {
            matches = samples[static_cast<std::size_t>(s)] == Bit(words, s - delay);
        }
        if (matches && drivers > kLongest) {
            return {.outcome = ChainCheckResult::Outcome::BeyondCount};
        }
        if (matches) {
            return {.outcome = ChainCheckResult::Outcome::Answer, .drivers = drivers};
        }
    }
    // Once the longest chain seen has emptied, a chain that does not pass the marker on
    // leaves DOUT where it rests.
    const int settled = kLongestSeen * wire::kFrameBits;
    if (count <= settled) {
        return {.outcome = ChainCheckResult::Outcome::Garbled};
    }
    const bool level = samples[static_cast<std::size_t>(settled)];
    for (int s = settled; s < count; ++s) {
        if (samples[static_cast<std::size_t>(s)] != level) {
            return {.outcome = ChainCheckResult::Outcome::Garbled};
        }
    }
    return {.outcome = ChainCheckResult::Outcome::NoAnswer, .doutHigh = level};
}

ChainCheckResult CheckChain(SerialLink& link) {
    std::vector<bool> samples;
    samples.reserve(kSamples);
    link.ShiftFrames(ChainCheckWords(), &samples);
    return ReadChainCheck(samples);
}

std::string ChainCheckText(const ChainCheckResult& result, int driversSet) {
    switch (result.outcome) {
        case ChainCheckResult::Outcome::Answer: {
            const std::string found =
                Drivers(result.drivers) + (result.drivers == 1 ? " answers" : " answer");
            if (result.drivers > wire::kMaxDrivers) {
                return found + ": more than the " + std::to_string(wire::kMaxDrivers) +
                       " the bench drives. Writes and read-backs reach only the first " +
                       std::to_string(wire::kMaxDrivers) +
                       "; take the drivers beyond them out of the chain.";
            }
            if (result.drivers == driversSet) {
                return found + ": as many as the bench is set up for.";
            }
            return found + ", but the bench is set up for " + std::to_string(driversSet) +
                   ". Set the number of drivers to " + std::to_string(result.drivers) +
                   ", or look for the modules that are missing from the chain.";
        }
        case ChainCheckResult::Outcome::NoAnswer:
            return std::string("No driver answers: DOUT stays ") +
                   (result.doutHigh ? "high" : "low") +
                   ". Either DOUT is not connected, a driver has no supply, or a link in the "
                   "chain is broken; DOUT alone cannot tell these apart. Identify shows each "
                   "driver's number on its digits: the first module without its number stands "
                   "right after a broken link, and when every module shows its number, look at "
                   "the DOUT wire.";
        case ChainCheckResult::Outcome::BeyondCount:
            return "More than " + std::to_string(kLongest) +
                   " drivers answer, or the chain is garbled: the check counts no further. The "
                   "bench drives " +
                   std::to_string(wire::kMaxDrivers) +
                   "; take the drivers beyond them out of the chain, and look for a loose or "
                   "noisy CLK, LOAD/CS, DIN or DOUT wire.";
        case ChainCheckResult::Outcome::Garbled:
            break;
    }
    return "The check's pattern comes back garbled: DOUT moves, but not as a chain of drivers "
           "passes the pattern on. Look for a loose or noisy CLK, LOAD/CS, DIN or DOUT wire or "
           "a missing ground; a chain of more than " +
           std::to_string(kLongestSeen) + " drivers also shows this.";
}

void IdentifyDrivers(SerialLink& link) {
    const auto all = [](std::uint8_t data) { return [data](int) { return data; }; };
    WriteEach(link, wire::reg::kDisplayTest, all(wire::reg::kTestOff));
    WriteEach(link, wire::reg::kDecodeMode, all(kNumberDecode));
    WriteEach(link, wire::reg::kScanLimit, all(wire::reg::kScanAllDigits));
    WriteEach(link, wire::reg::kIntensity, all(kHalfIntensity));
    for (int digit = 0; digit < wire::reg::kDigitCount; ++digit) {
        WriteEach(link, static_cast<std::uint8_t>(wire::reg::kDigit0 + digit),
                  [digit](int number) { return IdentifyDigit(number, digit); });
    }
    WriteEach(link, wire::reg::kShutdown, all(wire::reg::kNormalOperation));
}

std::string IdentifyNote() {
    return "Identify shows each driver's number on its digits. It overwrites the display "
           "test, decode mode, scan limit, intensity, all eight digits and shutdown of every "
           "driver; write them again afterwards.";
}

}  // namespace kld
