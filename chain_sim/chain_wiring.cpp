#include "chain_sim/chain_wiring.h"

#include <charconv>
#include <stdexcept>

#include "protocol/wire.h"

namespace kld::sim {
namespace {

[[noreturn]] void Refuse(std::string_view option, std::string_view problem) {
    throw std::invalid_argument("the simulated chain's option \"" + std::string(option) + "\" " +
                                std::string(problem) + "; the options are " + ChainWiringForms() +
                                ", separated by commas (sim:drivers=5,broken-after=3)");
}

int Number(std::string_view option, std::string_view value, int lowest, int highest) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size() || number < lowest ||
        number > highest) {
        Refuse(option, "needs a whole number from " + std::to_string(lowest) + " to " +
                           std::to_string(highest));
    }
    return number;
}

}  // namespace

std::string ChainWiringForms() {
    return "drivers=N (1 to " + std::to_string(wire::kLongestCountedChain) +
           "), broken-after=K (0 to " + std::to_string(wire::kLongestCountedChain - 1) +
           ") and dout=open";
}

ChainWiring ParseChainWiring(std::string_view options) {
    ChainWiring wiring;
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
        const std::size_t equals = option.find('=');
        if (equals == std::string_view::npos) {
            Refuse(option, "has no value");
        }
        const std::string_view key = option.substr(0, equals);
        const std::string_view value = option.substr(equals + 1);
        if (key == "drivers") {
            wiring.drivers = Number(option, value, 1, wire::kLongestCountedChain);
        } else if (key == "broken-after") {
            wiring.brokenAfter = Number(option, value, 0, wire::kLongestCountedChain - 1);
        } else if (key == "dout") {
            if (value != "open") {
                Refuse(option, "knows only the value open");
            }
            wiring.doutOpen = true;
        } else {
            Refuse(option, "is not known");
        }
    }
    return wiring;
}

std::string ChainWiringText(const ChainWiring& wiring) {
    std::string text;
    const auto add = [&text](const std::string& option) {
        text += (text.empty() ? "" : ",") + option;
    };
    if (wiring.drivers) {
        add("drivers=" + std::to_string(*wiring.drivers));
    }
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
