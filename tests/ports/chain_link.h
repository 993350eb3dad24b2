#pragma once

#include <bitset>
#include <cstdint>
#include <string>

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
    ChainLink(PortIo& port, int drivers) : link_(port, ticks_, fast_) {
        link_.NumDrivers = static_cast<std::int16_t>(drivers);
    }

    // Writes one register into one driver, or into every driver when driver is 0.
    void Write(int driver, std::uint8_t address, std::uint8_t data) {
        link_.GlobalWrite = driver == 0;
        link_.CurrentDriver = static_cast<std::int16_t>(driver == 0 ? 1 : driver);
        link_.WriteRegister(Bin(address), Bin(data));
    }
    // The test stream's frame, to every driver.
    void WriteNoOp() { Write(0, wire::kNoOpAddress, wire::kNoOpData); }
    // Reads one register of one driver back over DOUT.
    std::uint8_t Read(int driver, std::uint8_t address) {
        link_.CurrentDriver = static_cast<std::int16_t>(driver);
        const std::string bits = link_.ReadRegister(Bin(wire::kReadRequest | address));
        return static_cast<std::uint8_t>(std::bitset<8>(bits).to_ulong());
    }

private:
    class AlwaysFast final : public FastModeSwitch {
    public:
        bool IsFast() const override { return true; }
    };

    static std::string Bin(unsigned value) { return std::bitset<8>(value).to_string(); }

    SteadyTickCounter ticks_;
    AlwaysFast fast_;
    SerialLink link_;
};

}  // namespace kld::testing
