#pragma once

#include <optional>
#include <string>

namespace kld::sim {

// How the simulated chain is wired where it differs from what the bench is set up for, so
// that a chain of another length, a broken link or an unconnected DOUT can be shown and
// tested. Nothing set: the chain follows the number of drivers set, every link whole.
struct ChainWiring {
    // Its own length, 1 to wire::kLongestCountedChain, whatever the setup says.
    std::optional<int> drivers{};
    // The link from driver K's DOUT to driver K + 1's DIN is broken: the drivers beyond it
    // see a DIN that stays low. 0 is the wire from the port to driver 1; a break at or after
    // the last driver leaves the port's DOUT input unconnected.
    std::optional<int> brokenAfter{};
    // The port's DOUT input is not connected: its pull-up holds it high.
    bool doutOpen = false;

    bool Default() const { return !drivers && !brokenAfter && !doutOpen; }
    friend bool operator==(const ChainWiring&, const ChainWiring&) = default;
};

// The wiring as the options of a port text, comma-separated: "drivers=5,broken-after=3,
// dout=open"; empty for the default wiring.
std::string ChainWiringText(const ChainWiring& wiring);

// The wiring in words for the simulated display ("5 drivers, link after driver 3 broken,
// DOUT not connected"); empty for the default wiring.
std::string ChainWiringWords(const ChainWiring& wiring);

}  // namespace kld::sim
