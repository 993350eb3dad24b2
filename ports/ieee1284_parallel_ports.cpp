/*
 * Serves different parallel-port addresses through one shared port object, which opens a port at
 * the first access and reopens when the selected address has changed.
 */
#include "ports/ieee1284_library.h"
#include "ports/ieee1284_port.h"
#include "ports/port_router.h"

namespace kld {
namespace {

class Ieee1284ParallelPorts final : public ParallelPorts {
public:
    explicit Ieee1284ParallelPorts(Ieee1284Library& library) : library_(library), port_(library) {}

    PortAvailability Probe(std::uint16_t base) override {
        return Ieee1284Port::Probe(base, library_);
    }
    // Opens nothing yet; after Port(0x278), a reference obtained earlier for 378h drives 278h too.
    PortIo& Port(std::uint16_t base) override {
        port_.SelectBase(base);
        return port_;
    }

private:
    // Must outlive this object, since port_ releases its port through it on destruction.
    Ieee1284Library& library_;
    Ieee1284Port port_;
};

}  // namespace

std::unique_ptr<ParallelPorts> Ieee1284Ports(Ieee1284Library& library) {
    return std::make_unique<Ieee1284ParallelPorts>(library);
}

std::unique_ptr<ParallelPorts> SystemParallelPorts() {
    return Ieee1284Ports(Ieee1284Library::System());
}

}  // namespace kld
