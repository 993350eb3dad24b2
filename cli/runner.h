#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "cli/chain_access.h"
#include "cli/script.h"

namespace kld::cli {

// Hears what a run does, in order.
class RunListener {
public:
    virtual ~RunListener() = default;
    // A read without an expectation.
    virtual void Value(const Command& command, std::uint8_t value) = 0;
    // An expectation; `expected` and `got` in the form the script writes them.
    virtual void Checked(const Command& command, bool passed, const std::string& expected,
                         const std::string& got) = 0;
    // show: one line per driver of the chain.
    virtual void Shown(const Command& command, const std::vector<std::string>& lines) = 0;
    // The port failed during `command`; nothing after it runs.
    virtual void Stopped(const Command& command, const std::string& reason) = 0;
};

struct RunResult {
    int failed = 0;  // expectations not met
    std::optional<std::string> portFailure;
    // The last chain check's result, when the run made one.
    std::optional<ChainCheckResult> probed;
};

// Runs checked commands in order on the chain. `simulated` is the chain behind the port
// when it is the simulated one (show and display need it), else null.
RunResult RunCommands(const std::vector<Command>& commands, ChainAccess& chain,
                      sim::DriverChain* simulated, RunListener& listener);

}  // namespace kld::cli
