#pragma once

#include <cstdint>
#include <vector>

#include "ports/port_router.h"

namespace kld::testing {

// Real ports as a test wants them: each probe answers `probe`, and every selected port
// leads to `port`; the bases probed and selected are kept.
class FakePorts final : public ParallelPorts {
public:
    explicit FakePorts(PortIo& port) : port_(port) {}

    PortAvailability Probe(std::uint16_t base) override {
        probed.push_back(base);
        return probe;
    }
    PortIo& Port(std::uint16_t base) override {
        selected.push_back(base);
        return port_;
    }

    PortAvailability probe{PortAvailability::Availability::Usable, {}};
    std::vector<std::uint16_t> probed;
    std::vector<std::uint16_t> selected;

private:
    PortIo& port_;
};

}  // namespace kld::testing
