#include "ports/sim_kind.h"

#include <stdexcept>

namespace kld {

namespace {

PortRequest ParseSim(const PortText& text) {
    PortRequest request{PortMode::Sim, std::nullopt};
    if (!text.Bare()) {
        try {
            request.simWiring = sim::ParseChainWiring(text.Rest());
        } catch (const std::invalid_argument& error) {
            text.Malformed(error.what());
        }
    }
    return request;
}

}  // namespace

const PortKind& SimKind() {
    static const PortKind kind{
        "sim",
        "sim, sim:OPTIONS",
        "  sim:OPTIONS             the simulated chain wired on its own: drivers=N (1 to\n"
        "                          32), broken-after=K (the link after driver K broken),\n"
        "                          dout=open, combined with commas\n",
        &ParseSim,
        "",
        "",
        nullptr};
    return kind;
}

}  // namespace kld
