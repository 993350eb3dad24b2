/*
 * Builds two texts from a ChainWiring, one as port options and one as words for the display. Both
 * append only the parts that are set, through a local lambda that puts the separator before each
 * part but the first, so default wiring gives an empty string.
 */
#include "chain_sim/chain_wiring.h"

namespace kld::sim {

std::string ChainWiringText(const ChainWiring& wiring) {
    std::string text;
    const auto add = [&text](const std::string& option) {
        text += (text.empty() ? "" : ",") + option;
    };
    if (wiring.drivers) {
        add("drivers=" + std::to_string(*wiring.drivers));
    }
    // Tests whether a break is set, not its number: a break at 0 still yields "broken-after=0".
    if (wiring.brokenAfter) {
        add("broken-after=" + std::to_string(*wiring.brokenAfter));
    }
    if (wiring.doutOpen) {
        add("dout=open");
    }
    return text;
}

std::string ChainWiringWords(const ChainWiring& wiring) {
    std::string words;
    const auto add = [&words](const std::string& part) {
        words += (words.empty() ? "" : ", ") + part;
    };
    if (wiring.drivers) {
        add(std::to_string(*wiring.drivers) + (*wiring.drivers == 1 ? " driver" : " drivers"));
    }
    if (wiring.brokenAfter) {
        // No driver stands before the wire from the port, so 0 needs its own wording.
        add(*wiring.brokenAfter == 0
                ? std::string("DIN not connected")
                : "link after driver " + std::to_string(*wiring.brokenAfter) + " broken");
    }
    if (wiring.doutOpen) {
        add("DOUT not connected");
    }
    return words;
}

}  // namespace kld::sim
