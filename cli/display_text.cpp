#include "cli/display_text.h"

#include "cli/script.h"

namespace kld::cli {
namespace {

std::string DigitText(std::uint8_t segments) {
    const auto shape = static_cast<std::uint8_t>(segments & ~sim::SegDp);
    for (std::size_t code = 0; code < sim::kCodeBSegments.size(); ++code) {
        if (sim::kCodeBSegments[code] == shape) {
            std::string text(1, sim::kCodeBCharacters[code]);
            if ((segments & sim::SegDp) != 0) {
                text += '.';
            }
            return text;
        }
    }
    std::string text = "{";
    text += HexText(segments);
    text += '}';
    return text;
}

}  // namespace

std::string DisplayText(const sim::Driver& driver) {
    const sim::DriverDisplay display = driver.Display();
    std::string text;
    for (int digit = 7; digit >= 0; --digit) {
        text += DigitText(display.segments[static_cast<std::size_t>(digit)]);
    }
    return text;
}

std::string ShowLine(int number, const sim::Driver& driver) {
    const sim::DriverRegisters& registers = driver.Registers();
    std::string line = "driver " + std::to_string(number) + ": digits";
    for (int digit = 7; digit >= 0; --digit) {
        line += ' ' + HexText(registers.digits[static_cast<std::size_t>(digit)]);
    }
    line += " decode " + HexText(registers.decodeMode);
    line += " intensity " + HexText(registers.intensity);
    line += " scan-limit " + HexText(registers.scanLimit);
    line += " shutdown " + HexText(registers.shutdown);
    line += " test " + HexText(registers.displayTest);
    line += " display \"" + DisplayText(driver) + "\"";
    return line;
}

}  // namespace kld::cli
