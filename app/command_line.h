#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/port_router.h"
#include "ports/port_spec.h"
#include "capture/vcd_capture.h"

namespace kld {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    PortChoice port = PortChoice::Auto;
    std::optional<PortSpec> adapter;  // set: this adapter for the whole run
    std::string capturePath;  // empty: no capture
    std::uint64_t captureLimit = kDefaultCaptureLimit;
    std::string error;        // for Error: what is wrong, in one sentence
};

// The arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

std::string Usage();
std::string VersionText();

// Prints what --help, --version or a bad command line ask for and returns the exit status
// the program ends with; nothing for a command line that starts the bench.
std::optional<int> AnswerWithoutStarting(const CommandLine& commandLine, std::ostream& out,
                                         std::ostream& err);


}  // namespace kld
