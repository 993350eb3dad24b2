#include <stdexcept>

#include "ports/port_message.h"
#include "ports/port_spec.h"

namespace kld {

// The Windows build drives parallel ports through dlportio.dll only.
std::unique_ptr<PortIo> OpenAdapter(const PortSpec& portSpec) {
    if (portSpec.kind == PortSpec::Kind::Auto || portSpec.kind == PortSpec::Kind::Sim ||
        portSpec.kind == PortSpec::Kind::Lpt) {
        throw std::logic_error("OpenAdapter: the port " + SpecText(portSpec) +
                               " is served by the program's port choice");
    }
    throw PortError(CannotBeUsed("The port " + SpecText(portSpec),
                                 "the Windows build has no lpt:, ftdi or gpio ports",
                                 "use --port lpt or auto with dlportio.dll, or the Linux build "
                                 "for USB and GPIO adapters"));
}

}  // namespace kld
