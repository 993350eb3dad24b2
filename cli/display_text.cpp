/*
 * Builds one line from a single driver: its registers in hex, then the quoted text that the
 * simulator's DisplayText gives for it.
 */
#include "cli/display_text.h"

#include "chain_sim/display_text.h"
#include "cli/script.h"

namespace kld::cli {

std::string ShowLine(int number, const sim::Driver& driver) {
    const sim::DriverRegisters& registers = driver.Registers();
    std::string line = "driver " + std::to_string(number) + ": digits";
    // The index is signed so that the loop can end at -1; an unsigned one would wrap and never
    // stop.
    for (int digit = 7; digit >= 0; --digit) {
        line += ' ' + HexText(registers.digits[static_cast<std::size_t>(digit)]);
    }
    line += " decode " + HexText(registers.decodeMode);
    line += " intensity " + HexText(registers.intensity);
    line += " scan-limit " + HexText(registers.scanLimit);
    line += " shutdown " + HexText(registers.shutdown);
    line += " test " + HexText(registers.displayTest);
    line += " display \"" + sim::DisplayText(driver) + "\"";
    return line;
}

}  // namespace kld::cli
