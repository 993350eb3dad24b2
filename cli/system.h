#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "cli/operator.h"

// What kldctl needs of the system beyond standard C++: signals, the terminal, the host.
namespace kld::cli {

// Once built, SIGINT, SIGTERM and SIGHUP only ask the run to stop (Reason says so), so that
// it ends between two frames with its reports and its capture complete; and writing to a
// standard output whose reader quit fails with an error instead of killing kldctl. One per
// program: the signals' handlers stay in place after it.
class StopRequests {
public:
    StopRequests();

    // Why the run should stop: "interrupted by SIGTERM", "standard output was closed";
    // empty while it may go on. Cheap enough to ask between two frames.
    std::string Reason();

private:
    bool StandardOutputClosed();

    std::chrono::steady_clock::time_point nextLook_{};
    bool outputClosed_ = false;
};

bool StandardErrorIsTerminal();

// The terminal that controls this process (/dev/tty, the console), whatever standard
// input and output are; null when it has none, as under a CI job or a service.
std::unique_ptr<Terminal> OpenControllingTerminal();

// The name of this computer for reports; "localhost" when the system gives none.
std::string HostName();

// The local time now as reports stamp it: "2026-12-16T13:40:05".
std::string LocalTimestamp();

}  // namespace kld::cli
