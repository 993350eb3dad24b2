/*
 * Prints each value as hex and each shown line as it is, without naming its command.
 */
#include <ostream>

#include "cli/reports.h"

namespace kld::cli {

void PlainOutput::Value(const Command&, std::uint8_t value) { out_ << HexText(value) << '\n'; }

void PlainOutput::Shown(const Command&, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out_ << line << '\n';
    }
}

}  // namespace kld::cli
