#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chain_sim/chain_wiring.h"
#include "ports/port_io.h"
#include "ports/port_router.h"

namespace kld {

// The one adapter a --port text names, driven for the whole run.
struct AdapterRequest {
    // Its --port text as the bench writes it ("ftdi:A50285BI", "lpt:/dev/parport1"), for
    // messages and window titles.
    std::string name;
    // Opens it; throws PortError naming the device, the reason and the fix.
    std::function<std::unique_ptr<PortIo>()> open;
    // Said wherever a run on it is reported: what the user insisted on against the system's
    // own list of ports (unlisted=yes); empty for the rest.
    std::string caution{};
};

// What --port asks for: the port choice the router serves (auto, sim, lpt), or one adapter
// for the whole run (with the choice left at Auto, which it replaces).
struct PortRequest {
    PortMode choice = PortMode::Auto;
    std::optional<AdapterRequest> adapter;
    // The simulated chain's own wiring, whatever drives the chain otherwise.
    sim::ChainWiring simWiring{};
};

// Reads a --port value by the kind it names. Throws std::invalid_argument whose text names
// the value, what is wrong and the forms that are accepted.
PortRequest ParsePortRequest(std::string_view text);

// The --help lines for the adapter kinds, each ending in a newline, indented by two.
std::string AdapterHelp();

}  // namespace kld
