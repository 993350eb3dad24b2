#pragma once

#include <cstdint>

#include "chain_sim/driver_chain.h"
#include "chain_sim/simulated_port.h"
#include "ports/port_io.h"
#include "protocol/wire.h"
#include "serial_link/serial_link.h"

namespace kld::testing {

// A simulated chain and the port wired to it.
struct SimulatedChain {
    explicit SimulatedChain(int drivers) : chain(drivers) {}
    sim::DriverChain chain;
    sim::SimulatedPort port{chain};
};

// The serial link at full speed on a port, for a chain of a given length: the one place
// these tests set the link's state.
class ChainLink {
public:
    ChainLink(PortIo& port, int drivers) : link_(port, ticks_) { link_.SetChainLength(drivers); }

    // Writes one register into one driver, or into every driver when driver is 0.
    void Write(int driver, std::uint8_t address, std::uint8_t data) {
        link_.SetGlobalWrite(driver == 0);
        link_.SetCurrentDriver(driver == 0 ? 1 : driver);
        link_.WriteRegister(address, data);
    }
    // The test stream's frame, to every driver.
    void WriteNoOp() { Write(0, wire::kNoOpAddress, wire::kNoOpData); }
    // Reads one register of one driver back over DOUT.
    std::uint8_t Read(int driver, std::uint8_t address) {
        link_.SetCurrentDriver(driver);
        return link_.ReadRegister(static_cast<std::uint8_t>(wire::kReadRequest | address));
    }

private:
    SteadyTickCounter ticks_;
    SerialLink link_;
};

}  // namespace kld::testing
