/*
 * Words a command's result as one line of text, with no line end or prefix, which the reports add
 * themselves. The result lines build on Where, so they name the place alike.
 */
#include "cli/report_lines.h"

#include <chrono>
#include <cstdio>

namespace kld::cli {

std::string Where(const Command& command) {
    return "line " + std::to_string(command.line) + ": " + command.text;
}

std::string ValueLine(const Command& command, std::uint8_t value) {
    return Where(command) + ": " + HexText(value);
}

std::string FailureLine(const Command& command, const Check& check) {
    return Where(command) + ": expected " + check.expected + ", got " + check.got;
}

std::string StreamLine(const Command& command, const StreamSummary& summary) {
    char seconds[32];
    // Two decimals: one frame in 4 ms reads "1 frame in 0.00 s".
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  std::chrono::duration<double>(summary.took).count());
    return Where(command) + ": " + std::to_string(summary.frames) +
           (summary.frames == 1 ? " frame" : " frames") + " in " + seconds + " s";
}

}  // namespace kld::cli
