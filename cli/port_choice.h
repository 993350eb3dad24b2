#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "ports/port_io.h"
#include "ports/port_probe.h"

namespace kld::cli {

// The real parallel ports of the system.
class PortSystem {
public:
    virtual ~PortSystem() = default;
    // Whether there is a port at `base` that can be opened and claimed, and if not why.
    virtual PortProbe Probe(std::uint16_t base) = 0;
    // The port at `base`; called only after a probe found it usable.
    virtual std::unique_ptr<PortIo> Open(std::uint16_t base) = 0;
};

// The ports this build reaches: libieee1284 on Linux, the port-I/O DLL on Windows.
class SystemPorts final : public PortSystem {
public:
    PortProbe Probe(std::uint16_t base) override;
    std::unique_ptr<PortIo> Open(std::uint16_t base) override;
};

struct ChainPort {
    std::unique_ptr<PortIo> real;  // null: the simulated chain
    std::string note;              // why the simulated chain stands in for an asked-for real port
    std::string failure;           // set when no port can be used: the port, the reason and the fix
};

// The port --port asks for, with the port at `base` where a real one is wanted.
ChainPort ChooseChainPort(PortChoice choice, std::uint16_t base, PortSystem& ports);

}  // namespace kld::cli
