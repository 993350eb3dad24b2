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

// A port text that names what the bench must not drive: a file that is not a GPIO chip, a
// key that only root may give. Found as the port is opened, before anything reaches the
// device, and answered as a fault of the command line rather than of the port.
class PortTextError final : public PortError {
public:
    using PortError::PortError;
};

// The one seam to the hardware: the levels of the chain's three input lines out, the
// status register (DOUT in bit 5) in. Which port and which address is settled before the
// first access (a parallel port's base is tied when it is selected), so an access carries
// nothing else.
class PortIo {
public:
    virtual ~PortIo() = default;
    // Throws PortError when the port cannot be reached.
    virtual void Write(std::uint8_t lines) = 0;
    virtual std::uint8_t Read() = 0;
    // A port that collects writes and sends them in batches (USB) must let each paced
    // write reach the wire on its own; the others ignore the pace.
    virtual void SetPaced(bool /*paced*/) {}
    // A frame is complete: what was collected must reach the wire now.
    virtual void Flush() {}

    // DOUT as the last write left it, appended to `levels` (at the latest) by the next
    // CompleteSamples: a port that collects writes (USB) brings back every sample of a
    // stream in the transfer that carries its writes. Here the status register is read at
    // once.
    virtual void SampleDout(std::vector<bool>& levels) {
        levels.push_back((Read() & wire::kDoutStatus) != 0);
    }
    // Every level SampleDout was asked for since the last call is in place in `levels`.
    virtual void CompleteSamples(std::vector<bool>& /*levels*/) {}
};

// The level the wired chain drives on DOUT right now, for ports that know it without
// a status read (the simulated chain). A capture uses it to record DOUT after each write.
class DoutProbe {
public:
    virtual ~DoutProbe() = default;
    // Whether Dout tells the level now; when not, DOUT comes from status reads.
    virtual bool Known() const { return true; }
    virtual bool Dout() const = 0;
};

}  // namespace kld
