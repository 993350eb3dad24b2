/*
 * Turns a simulated chain's wiring, registers and last latched frame into display strings, each
 * built from the arguments alone with no state kept here.
 */
#include "sim_window/chain_texts.h"

#include "protocol/hex_text.h"

namespace kld {

std::string SimWindowTitle(const std::string& portName, const sim::ChainWiring& wiring) {
    const std::string words = sim::ChainWiringWords(wiring);
    return "Simulated driver chain \u2014 " + portName + (words.empty() ? "" : " \u2014 " + words);
}

std::string UnreachableText(const sim::ChainWiring& wiring) {
    // No recorded break counts as 0, so it reads like a break ahead of driver 1; 3 names the link
    // after driver 3.
    const int brokenAfter = wiring.brokenAfter.value_or(0);
    return brokenAfter == 0
               ? "unreachable: DIN is not connected"
               : "unreachable: the link after driver " + std::to_string(brokenAfter) + " is broken";
}

std::string DriverLabel(int number) { return "Driver " + std::to_string(number); }

std::string RegisterLine(const sim::DriverRegisters& registers) {
    // Only bit 0 of the shutdown and test registers acts on the chip.
    const bool normal = (registers.shutdown & 1) != 0;
    const bool test = (registers.displayTest & 1) != 0;
    // Values print as whole bytes, but a shutdown register of 02 reads "Shutdown" since its bit 0
    // is clear.
    return "Decode " + HexText(registers.decodeMode, 2) + "  Intensity " +
           HexText(registers.intensity, 2) + "  Scan " + HexText(registers.scanLimit, 2) +
           (normal ? "  Normal" : "  Shutdown") + (test ? "  Test on" : "  Test off");
}

std::string LastFrameText(const sim::Driver& driver) {
    if (!driver.HasLatched()) {
        return "last frame: none yet";
    }
    // The address is the whole upper byte, unmasked: 0x0A08 gives address 0A, data 08.
    const unsigned frame = driver.LastFrame();
    return "last frame: address " + HexText(frame >> 8, 2) + " data " + HexText(frame & 0xFF, 2);
}

}  // namespace kld
