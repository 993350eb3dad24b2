/*
 * Binds one router either to an opened adapter or to the choice between real ports and the
 * simulated chain, and turns what each selection reports into an error text or a note.
 */
#include "cli/port_choice.h"

#include "protocol/wire.h"

namespace kld::cli {

// Members are initialised in declaration order, and router_ is built from simulatedPort_ and
// *adapter_, so both must stay declared before it.
ChainPort::ChainPort(PortChoice choice, const std::optional<PortSpec>& adapter,
                     ParallelPorts* ports, int drivers)
    : choice_(choice),
      chain_(drivers),
      adapter_(adapter ? OpenAdapter(*adapter) : nullptr),
      router_(adapter_ ? PortRouter(*adapter_) : PortRouter(choice, ports, simulatedPort_)) {}

std::string ChainPort::Select(std::uint16_t base, std::string& note) {
    const PortSelection selection = router_.Select(base);
    if (adapter_ != nullptr) {
        return {};
    }
    if (choice_ == PortChoice::Lpt) {
        return selection.message;
    }
    // The router's message is preferred, then its reason for the port's absence, then a general
    // sentence.
    if (choice_ == PortChoice::Auto && selection.simulated) {
        // A script meant for the board must not pass on the simulation unnoticed.
        note = !selection.message.empty() ? selection.message
               : !selection.absence.empty()
                   ? selection.absence
                   : "There is no parallel port at " + wire::PortName(base) + ".";
        note +=
            " The simulated chain stands in. Give --port lpt to insist on the real port, or "
            "--port sim to choose the simulated chain.";
    }
    return {};
}

}  // namespace kld::cli
