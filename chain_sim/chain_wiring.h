#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Reads the options as the port text gives them, comma-separated:
// "drivers=5,broken-after=3,dout=open". Empty text: the default wiring. Throws
// std::invalid_argument naming the option, what is wrong and the forms accepted.
ChainWiring ParseChainWiring(std::string_view options);

// The options again, in the form ParseChainWiring reads; empty for the default wiring.
std::string ChainWiringText(const ChainWiring& wiring);

// The wiring in words for the simulated display ("5 drivers, link after driver 3 broken,
// DOUT not connected"); empty for the default wiring.
std::string ChainWiringWords(const ChainWiring& wiring);

// The option forms, for help texts: "drivers=N (1 to 32), broken-after=K, dout=open".
std::string ChainWiringForms();

}  // namespace kld::sim
