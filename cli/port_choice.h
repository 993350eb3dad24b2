#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "chain_sim/driver_chain.h"
#include "chain_sim/simulated_port.h"
#include "ports/port_router.h"
#include "ports/port_spec.h"

namespace kld::cli {

// The port a kldctl run drives, chosen as kld-testbench chooses it, with the simulated
// chain that stands in where no real port is used.
class ChainPort {
public:
    // `ports` may be null when the build reaches no real port; it outlives this. With an
    // adapter, that adapter is opened now (PortError when it cannot be) and takes every
    // access.
    ChainPort(PortChoice choice, const std::optional<PortSpec>& adapter, ParallelPorts* ports,
              int drivers);

    // Selects the port at `base`. Returns the reason and the fix when only the real port
    // was asked for and it cannot be used; `note` tells why the simulated chain stands in
    // for a real port that was not asked for by name.
    std::string Select(std::uint16_t base, std::string& note);

    bool Simulated() const { return router_.Simulated(); }
    PortIo& Port() { return router_; }
    // Only the simulated chain shows DOUT without a status read.
    const DoutProbe* Probe() const { return Simulated() ? &simulatedPort_ : nullptr; }
    sim::DriverChain& Chain() { return chain_; }

private:
    const PortChoice choice_;
    sim::DriverChain chain_;
    sim::SimulatedPort simulatedPort_{chain_};
    std::unique_ptr<PortIo> adapter_;
    PortRouter router_;
};

}  // namespace kld::cli
