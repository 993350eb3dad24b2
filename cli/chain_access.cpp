#include "cli/chain_access.h"

#include "chain_setup/chain_setup.h"
#include "protocol/wire.h"
#include "serial_link/serial_link.h"

namespace kld::cli {
namespace {

// The chain set up as the main window's controls set it, and the link under it.
class LinkChainAccess final : public ChainAccess {
public:
    LinkChainAccess(PortIo& port, const LinkSetup& setup) : link_(port, ticks_), setup_(link_) {
        setup_.SetPortBase(setup.portBase);
        setup_.SetFast(!setup.paced);
        SetChainLength(setup.drivers);
    }

    void SetChainLength(int drivers) override { setup_.SetDrivers(drivers); }

    void Write(int driver, std::uint8_t address, std::uint8_t data) override {
        Address(driver);
        link_.WriteRegister(address, data);
    }

    std::uint8_t Read(int driver, std::uint8_t address) override {
        Address(driver);
        return link_.ReadRegister(static_cast<std::uint8_t>(address | wire::kReadRequest));
    }

    std::uint64_t StreamNoOps(std::chrono::nanoseconds duration, const StreamWatch& goOn) override {
        const auto end = std::chrono::steady_clock::now() + duration;
        std::uint64_t sent = 0;
        do {
            link_.WriteNoOp();
            ++sent;
        } while (goOn(sent) && std::chrono::steady_clock::now() < end);
        return sent;
    }

private:
    void Address(int driver) {
        setup_.SetGlobalWrite(driver == kAllDrivers);
        if (driver != kAllDrivers) {
            setup_.SetCurrentDriver(driver);
        }
    }

    SteadyTickCounter ticks_;
    SerialLink link_;
    ChainSetup setup_;
};

}  // namespace

std::unique_ptr<ChainAccess> MakeLinkAccess(PortIo& port, const LinkSetup& setup) {
    return std::make_unique<LinkChainAccess>(port, setup);
}

}  // namespace kld::cli
