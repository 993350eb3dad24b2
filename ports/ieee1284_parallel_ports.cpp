#include "ports/ieee1284_port.h"
#include "ports/port_router.h"

namespace kld {
namespace {

class Ieee1284ParallelPorts final : public ParallelPorts {
public:
    PortProbe Probe(std::uint16_t base) override { return Ieee1284Port::Probe(base); }
    PortIo& Port() override { return port_; }

private:
    Ieee1284Port port_;
};

}  // namespace

std::unique_ptr<ParallelPorts> SystemParallelPorts() {
    return std::make_unique<Ieee1284ParallelPorts>();
}

}  // namespace kld
