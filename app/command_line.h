#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_core/bench_options.h"

namespace kld {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    BenchOptions bench;
    std::string error;  // for Error: what is wrong, in one sentence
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
