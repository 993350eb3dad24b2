/*
 * Refuses each option with an exception and returns no port: a logic_error for a caller's mistake,
 * a PortError for an adapter the user asked for.
 */
#include <stdexcept>

#include "ports/port_message.h"
#include "ports/port_option.h"

namespace kld {

// The Windows build drives parallel ports through dlportio.dll only.
std::unique_ptr<PortIo> OpenAdapter(const PortOption& option) {
    // Tested first because the refusal below recommends lpt and auto, which would make no sense
    // for an option that already is one.
    if (option.kind == PortOption::Kind::Auto || option.kind == PortOption::Kind::Sim ||
        option.kind == PortOption::Kind::Lpt) {
        throw std::logic_error("OpenAdapter: the port " + PortOptionText(option) +
                               " is served by the program's port choice");
    }
    throw PortError(CannotBeUsed("The port " + PortOptionText(option),
                                 "the Windows build has no lpt:, ftdi or gpio ports",
                                 "use --port lpt or auto with dlportio.dll, or the Linux build "
                                 "for USB and GPIO adapters"));
}

}  // namespace kld
