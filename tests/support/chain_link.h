#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "chain_sim/driver_chain.h"
#include "ports/port_io.h"
#include "ports/sim_port.h"
#include "protocol/wire.h"
#include "serial_link/chain_check.h"
#include "serial_link/serial_link.h"

namespace kld::testing {

// Time as a test lets it pass: still unless something moves it.
struct FakeTime {
    std::chrono::nanoseconds now{};
    std::chrono::nanoseconds Now() const { return now; }
};

// A millisecond tick counter on a FakeTime that moves time on by a step at every read,
// the way the real clock runs while the link spins on it. Throws when read far more often
// than any frame needs, so that a wait that never ends fails instead of hanging.
class SteppingTicks final : public TickCounter {
public:
    static constexpr std::chrono::microseconds kStep{50};

    explicit SteppingTicks(FakeTime& time) : time_(time) {}
    std::uint32_t Now() override {
        if (++reads_ > 10'000'000) {
            throw std::logic_error("the tick counter was read ten million times");
        }
        time_.now += kStep;
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(time_.now).count());
    }

private:
    FakeTime& time_;
    long reads_ = 0;
};

// A simulated chain and the port wired to it.
struct SimulatedChain {
    explicit SimulatedChain(int drivers) : chain(drivers) {}
    sim::DriverChain chain;
    sim::SimulatedPort port{chain};
};

// The serial link over a port, set up the way the program sets it, writing and reading
// registers by number: the one place the port tests set the link's state.
class ChainLink {
public:
    ChainLink(PortIo& port, FakeTime& time) : ticks_(time), link_(port, ticks_) {}
    // At full speed on a chain of `drivers`, on a clock of its own.
    ChainLink(PortIo& port, int drivers) : ChainLink(port, ownTime_) { SetUp(drivers, 1, true); }

    void SetUp(int drivers, int current, bool fast) {
        link_.SetDrivers(drivers);
        link_.SetCurrentDriver(current);
        link_.SetPaced(!fast);
    }
    // One register of the current driver.
    void Write(std::uint8_t address, std::uint8_t data) { link_.WriteRegister(address, data); }
    // One register of one driver, or of every driver when driver is 0.
    void Write(int driver, std::uint8_t address, std::uint8_t data) {
        link_.SetGlobalWrite(driver == 0);
        link_.SetCurrentDriver(driver == 0 ? 1 : driver);
        link_.WriteRegister(address, data);
    }
    // The test stream's frame, to every driver.
    void WriteNoOp() { link_.WriteNoOp(); }
    // One register of the current driver, read back over DOUT.
    std::uint8_t Read(std::uint8_t address) {
        return link_.ReadRegister(static_cast<std::uint8_t>(wire::kReadRequest | address));
    }
    std::uint8_t Read(int driver, std::uint8_t address) {
        link_.SetCurrentDriver(driver);
        return Read(address);
    }
    ChainCheckResult CheckChain() { return kld::CheckChain(link_); }

private:
    FakeTime ownTime_;
    SteppingTicks ticks_;
    SerialLink link_;
};

}  // namespace kld::testing
