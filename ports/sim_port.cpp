/*
 * Reports the simulated chain's DOUT level, in Read as the kDoutStatus bits.
 */
#include "ports/sim_port.h"

namespace kld::sim {

std::uint8_t SimulatedPort::Read() { return chain_.Dout() ? wire::kDoutStatus : 0; }

bool SimulatedPort::Dout() const { return chain_.Dout(); }

}  // namespace kld::sim
