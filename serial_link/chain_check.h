#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kld {
class SerialLink;

// What the chain check found between DIN and DOUT.
struct ChainCheckResult {
    enum class Outcome {
        // The marker came back after `drivers` whole frames.
        Answer,
        // DOUT stayed at one level (`doutHigh`): DOUT unconnected, no supply, or a broken
        // link, which DOUT alone cannot tell apart.
        NoAnswer,
        // DOUT moved, but never as a chain of drivers passes the marker on.
        Garbled,
        // The marker came back after more whole frames than the check counts: more drivers
        // than it counts answer, or the chain garbles the marker so that it looks so.
        BeyondCount,
    };
    Outcome outcome = Outcome::NoAnswer;
    int drivers = 0;
    bool doutHigh = false;
    friend bool operator==(const ChainCheckResult&, const ChainCheckResult&) = default;
};

// The chain check: with LOAD/CS held low it shifts marker words through the chain and
// samples DOUT after every clock; a chain of N drivers hands each bit back 16 x N clocks
// after it went in. The markers are No-Op words (address 0), one distinct data byte each,
// and there are one more of them than twice the longest chain counted (32 drivers): what a
// chain of up to 64 ends up latching is No-Op words only and no driver's registers change,
// a chain of 33 to 64 is seen to be longer than the check counts rather than silent, and
// the markers an earlier check left in such a chain come out before the new ones could,
// so they never pass for a shorter chain. A chain longer than 64 cannot be told from one
// whose DOUT stays at one level.
//
// The check uses the link's port, base address and pace; the number of drivers set plays
// no part in it. Throws PortError as any port access does.
ChainCheckResult CheckChain(SerialLink& link);

// The words shifted, the one that goes out first first.
std::vector<std::uint16_t> ChainCheckWords();

// Reads DOUT's samples, one after each clock of ChainCheckWords: the answer is the
// shortest chain for which every sample once the marker can have arrived equals it.
ChainCheckResult ReadChainCheck(const std::vector<bool>& samples);

// The result in words for the person at the bench, with the number of drivers set:
// "3 drivers answer: as many as the bench is set up for." A no-answer names its three
// possible causes and points at identify.
std::string ChainCheckText(const ChainCheckResult& result, int driversSet);

// Identify: writes each driver's number on its own digits ("d      3" for driver 3: a
// lower-case d on the left, the number on the right), for every driver the check can
// count. One stream per register, every driver addressed with its own data in the same
// stream: display test off, decode mode (the number's digits code B), scan limit (all
// eight digits), intensity (half), the eight digits, and last shutdown 01, which switches
// the display on. Drivers behind a broken link stay as they were, so the first module
// without its number stands right after the break.
void IdentifyDrivers(SerialLink& link);

// What identify overwrites, said where the user starts it.
std::string IdentifyNote();

}  // namespace kld
