#include <stdexcept>

#include "ports/port_message.h"
#include "ports/port_spec.h"

namespace kld {

// The Windows build drives parallel ports through dlportio.dll only.
std::unique_ptr<PortIo> OpenAdapter(const PortSpec& spec) {
    if (spec.kind == PortSpec::Kind::Auto || spec.kind == PortSpec::Kind::Sim ||
        spec.kind == PortSpec::Kind::Lpt) {
        throw std::logic_error("OpenAdapter: the port " + SpecText(spec) +
                               " is served by the program's port choice");
    }
    throw PortError(CannotBeUsed("The port " + SpecText(spec),
                                 "the Windows build has no lpt:, ftdi or gpio ports",
                                 "use --port lpt or auto with dlportio.dll, or the Linux build "
                                 "for USB and GPIO adapters"));
}

}  // namespace kld
