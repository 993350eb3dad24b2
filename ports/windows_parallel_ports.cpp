#include "ports/port_router.h"
#include "ports/windows_dll_port.h"

namespace kld {
namespace {

// The port-I/O library reaches any address; whether a port answers there it cannot say.
class WindowsParallelPorts final : public ParallelPorts {
public:
    PortAvailability Probe(std::uint16_t) override {
        return {PortAvailability::Availability::Usable, {}};
    }
    PortIo& Port(std::uint16_t base) override {
        port_.SelectBase(base);
        return port_;
    }

private:
    WindowsDllPort port_;
};

}  // namespace

// Without the port-I/O library there is no port to speak of.
std::unique_ptr<ParallelPorts> SystemParallelPorts() {
    try {
        return std::make_unique<WindowsParallelPorts>();
    } catch (const PortError&) {
        return nullptr;
    }
}

}  // namespace kld
