#include "cli/port_choice.h"

#include "protocol/wire.h"

#if defined(KLD_HAVE_IEEE1284)
#include "ports/ieee1284_port.h"
#elif defined(KLD_HAVE_DLPORTIO)
#include "ports/windows_dll_port.h"
#endif

namespace kld::cli {

#if defined(KLD_HAVE_IEEE1284)
PortProbe SystemPorts::Probe(std::uint16_t base) { return Ieee1284Port::Probe(base); }

std::unique_ptr<PortIo> SystemPorts::Open(std::uint16_t) {
    // The port finds the one at the address the link writes to at its first access.
    return std::make_unique<Ieee1284Port>();
}
#elif defined(KLD_HAVE_DLPORTIO)
PortProbe SystemPorts::Probe(std::uint16_t) {
    // Without the port-I/O library there is no port to speak of.
    try {
        WindowsDllPort port;
        return {PortProbe::Availability::Usable, {}};
    } catch (const PortError& error) {
        return {PortProbe::Availability::Absent, error.what()};
    }
}

std::unique_ptr<PortIo> SystemPorts::Open(std::uint16_t) {
    return std::make_unique<WindowsDllPort>();
}
#else
PortProbe SystemPorts::Probe(std::uint16_t) {
    return {PortProbe::Availability::Absent, "This build has no support for real parallel ports."};
}

std::unique_ptr<PortIo> SystemPorts::Open(std::uint16_t) { return nullptr; }
#endif

ChainPort ChooseChainPort(PortChoice choice, std::uint16_t base, PortSystem& ports) {
    if (choice == PortChoice::Sim) {
        return {};
    }
    const PortProbe probe = ports.Probe(base);
    const PortDecision decision = ChoosePort(choice, probe);
    switch (decision.use) {
        case PortDecision::Use::Real:
            return {ports.Open(base), {}, {}};
        case PortDecision::Use::None:
            return {nullptr, {}, decision.message};
        case PortDecision::Use::Simulated:
            break;
    }
    // A script meant for the board must not pass on the simulation unnoticed.
    std::string note = decision.message;
    if (note.empty()) {
        note = probe.reason.empty() ? "There is no parallel port at " + wire::PortName(base) + "."
                                    : probe.reason;
        note += " The simulated chain stands in.";
    }
    return {nullptr,
            note +
                " Give --port lpt to insist on the real port, or --port sim to choose the "
                "simulated chain.",
            {}};
}

}  // namespace kld::cli
