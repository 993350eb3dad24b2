#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "protocol/wire.h"

namespace kld {

// A port that cannot be reached: the message names the port, the reason and the fix.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one seam to the hardware: one byte out to an I/O address, one byte in from one.
// The serial link writes the data register at the port's base address and reads the
// status register at base + 1; nothing else reaches the hardware.
class PortIo {
public:
    virtual ~PortIo() = default;
    // Throws PortError when the port cannot be reached.
    virtual void Write(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint8_t Read(std::uint16_t address) = 0;

    // DOUT as the last write left it, appended to `levels` (at the latest) by the next
    // CompleteSamples: a port that collects writes (USB) brings back every sample of a
    // stream in the transfer that carries its writes. Here the status register is read at
    // once.
    virtual void SampleDout(std::uint16_t statusAddress, std::vector<bool>& levels) {
        levels.push_back((Read(statusAddress) & wire::kDoutStatus) != 0);
    }
    // Every level SampleDout was asked for since the last call is in place in `levels`.
    virtual void CompleteSamples(std::vector<bool>& /*levels*/) {}
};

// The level the wired chain drives on DOUT right now, for ports that know it without
// a status read (the simulated chain). A capture uses it to record DOUT after each write.
class DoutProbe {
public:
    virtual ~DoutProbe() = default;
    virtual bool Dout() const = 0;
};

}  // namespace kld
