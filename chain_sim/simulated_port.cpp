/*
 * Puts a simulated chain behind a port: written values drive it, reads report only its Dout,
 * whatever the address.
 */
#include "chain_sim/simulated_port.h"

namespace kld::sim {

void SimulatedPort::Write(std::uint16_t /*address*/, std::uint8_t value) { chain_.Drive(value); }

std::uint8_t SimulatedPort::Read(std::uint16_t /*address*/) {
    return chain_.Dout() ? wire::kDoutStatus : 0;
}

bool SimulatedPort::Dout() const { return chain_.Dout(); }

}  // namespace kld::sim
