#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/port_probe.h"

namespace kld {

// Which port the bench drives: the real parallel port when there is one (Auto), the
// simulated chain (Sim), or the real port and nothing else (Lpt).
enum class PortChoice { Auto, Sim, Lpt };

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    PortChoice port = PortChoice::Auto;
    std::string capturePath;  // empty: no capture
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

// What the start-up does with the port it was asked for and what the system offers.
struct PortDecision {
    enum class Use { Real, Simulated, None };
    Use use = Use::Simulated;
    // Set when the user must hear about it: why the real port is not used, and the fix.
    std::string message;
};

PortDecision ChoosePort(PortChoice choice, const PortProbe& probe);

}  // namespace kld
