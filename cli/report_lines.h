#pragma once

#include <cstdint>
#include <string>

#include "cli/runner.h"

// The lines TAP prints as diagnostics and JUnit keeps as system-out and messages, worded
// once for both.
namespace kld::cli {

// "line 5: read 3 intensity", as diagnostics and messages place a command.
std::string Where(const Command& command);
// "line 5: read 3 intensity: 0F".
std::string ValueLine(const Command& command, std::uint8_t value);
// "line 9: read 1 test == 01: expected 01, got 00": where an expectation failed and how.
std::string FailureLine(const Command& command, const Check& check);
// "line 7: stream 2: 1000 frames in 2.00 s".
std::string StreamLine(const Command& command, const StreamSummary& summary);

}  // namespace kld::cli
