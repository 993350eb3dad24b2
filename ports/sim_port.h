#pragma once

#include <cstdint>

#include "chain_sim/driver_chain.h"
#include "ports/port_io.h"

namespace kld::sim {

// The sim kind's port, wired to a simulated chain: a write drives the chain's lines with the
// data register's bits 0 to 2; a read returns the status register with bit 5 at the level of
// the chain's DOUT and every other bit 0.
class SimulatedPort final : public PortIo, public DoutProbe {
public:
    explicit SimulatedPort(DriverChain& chain) : chain_(chain) {}

    // Inline: the simulated chain takes every write of a frame.
    void Write(std::uint8_t lines) override { chain_.Drive(lines); }
    std::uint8_t Read() override;
    bool Dout() const override;

private:
    DriverChain& chain_;
};

}  // namespace kld::sim
