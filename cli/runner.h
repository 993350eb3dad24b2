#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_core/bench_session.h"
#include "chain_sim/driver_chain.h"
#include "cli/operator.h"
#include "cli/progress.h"
#include "cli/script.h"

namespace kld::cli {

// An expectation's verdict; `expected` and `got` in the form the script writes them.
struct Check {
    bool passed = false;
    std::string expected;
    std::string got;
    std::chrono::nanoseconds took{};
    // How the verdict came, when the reports say it: "answered yes at the terminal".
    std::string note;
    // Not empty: no verdict was reached, for this reason (then `passed` is false, and the
    // run does not count it as failed).
    std::string skipped;
};

// What a stream line did.
struct StreamSummary {
    std::uint64_t frames = 0;
    std::chrono::nanoseconds took{};
};

// How a run ended.
enum class RunEnd { Finished, PortFailed, Stopped };

// Hears what a run does, in order; each hears only what it reports.
class RunListener {
public:
    virtual ~RunListener() = default;
    // A read without an expectation.
    virtual void Value(const Command&, std::uint8_t) {}
    virtual void Checked(const Command&, const Check&) {}
    // show: one line per driver of the chain.
    virtual void Shown(const Command&, const std::vector<std::string>&) {}
    virtual void Streamed(const Command&, const StreamSummary&) {}
    // The run ends early at `command` (`end`: a port failure or a stop request) for
    // `reason`: the command may be cut short, nothing after it runs.
    virtual void Stopped(const Command&, RunEnd, const std::string&) {}
};

struct RunResult {
    RunEnd end = RunEnd::Finished;
    int failed = 0;  // expectations not met
    // The requirement that failed and ended the run, when one did.
    const Command* failedRequirement = nullptr;
    std::string reason;                  // PortFailed, Stopped: why
    const Command* stoppedAt = nullptr;  // PortFailed, Stopped: the last command run
    // The last chain check's result, when the run made one.
    std::optional<ChainCheckResult> probed;
};

// What a run asks between two frames.
struct RunControl {
    // Why the run should stop now; empty while it may go on. Unset: it never stops.
    std::function<std::string()> stopReason;
    Progress* progress = nullptr;  // null: none shown
    // Who answers the questions (ask, and display on a real port). Null: nobody, each is
    // skipped.
    Operator* answers = nullptr;
    // Every expectation is a requirement.
    bool stopOnFail = false;
};

// Runs checked commands in order on the bench's chain. `simulated` is the chain behind the
// port when it is the simulated one, else null: show and display look at it, and without
// it show says so and goes on, and display asks the operator. A stop request ends the run
// between two frames: a stream, a sleep, a pattern's hold or a question is cut short, a
// write or read completes. A failed requirement ends it too: nothing more is sent and
// every later expectation is skipped.
RunResult RunCommands(const std::vector<Command>& commands, BenchSession& bench,
                      sim::DriverChain* simulated, RunListener& listener,
                      const RunControl& control = {});

}  // namespace kld::cli
