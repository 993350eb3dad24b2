#pragma once

#include <cstdint>
#include <vector>

#include "chain_sim/driver_chain.h"

namespace kld::sim::testing {

// Line levels of the data register.
inline constexpr std::uint8_t kClk = 0x01;
inline constexpr std::uint8_t kLoad = 0x02;
inline constexpr std::uint8_t kDin = 0x04;

// One bit the way the port presents it: DIN with CLK low, then CLK raised.
inline void ClockBit(DriverChain& chain, bool one, std::uint8_t load = 0) {
    const std::uint8_t din = one ? kDin : 0;
    chain.Drive(static_cast<std::uint8_t>(load | din));
    chain.Drive(static_cast<std::uint8_t>(load | din | kClk));
}

inline void ClockFrame(DriverChain& chain, std::uint16_t frame, std::uint8_t load = 0) {
    for (int bit = 15; bit >= 0; --bit) {
        ClockBit(chain, (frame >> bit) & 1, load);
    }
}

// CLK low, then LOAD/CS raised: the chain takes over what it holds.
inline void Latch(DriverChain& chain) {
    chain.Drive(0);
    chain.Drive(kLoad);
}

// One stream: LOAD/CS high, the frames in the order they go out (the one for the last
// driver first), then the latch.
inline void SendStream(DriverChain& chain, const std::vector<std::uint16_t>& frames) {
    chain.Drive(kLoad);
    for (const std::uint16_t frame : frames) {
        ClockFrame(chain, frame);
    }
    Latch(chain);
}

inline constexpr std::uint16_t kNoOpFrame = 0x00FF;

// Writes data to one register of one driver; every other driver of the chain gets No-Op.
inline void WriteTo(DriverChain& chain, int driver, std::uint8_t address, std::uint8_t data) {
    std::vector<std::uint16_t> frames;
    for (int d = chain.Drivers(); d >= 1; --d) {
        frames.push_back(d == driver ? wire::Frame(address, data) : kNoOpFrame);
    }
    SendStream(chain, frames);
}

}  // namespace kld::sim::testing
