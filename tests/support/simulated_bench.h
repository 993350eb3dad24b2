#pragma once

#include <cstdint>
#include <string>

#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "serial_link/serial_link.h"

namespace kld::testing {

// The link wired to a simulated chain, as the bench runs without a parallel port.
struct SimulatedBench {
    explicit SimulatedBench(int drivers) : chain(drivers) { link.SetDrivers(drivers); }

    // Writes one register of one driver, address and data as two hex characters.
    void Write(int driver, const std::string& addressHex, const std::string& dataHex) {
        link.SetCurrentDriver(driver);
        link.WriteRegister(static_cast<std::uint8_t>(std::stoul(addressHex, nullptr, 16)),
                           static_cast<std::uint8_t>(std::stoul(dataHex, nullptr, 16)));
    }

    sim::DriverChain chain;
    sim::SimulatedPort port{chain};
    SteadyTickCounter ticks;
    SerialLink link{port, ticks};
};

}  // namespace kld::testing
