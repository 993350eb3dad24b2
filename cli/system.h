#pragma once

#include <chrono>
#include <filesystem>
#include <string>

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

// Where the system names the file standard input reads ("/dev/stdin"), so that kldctl can
// tell it from the files it writes; empty where the system names none.
std::filesystem::path StandardInputPath();

// Why a read of standard input (std::cin) failed, once the reading ended; empty when none
// failed.
std::string StandardInputFailure();

// The name of this computer for reports; "localhost" when the system gives none.
std::string HostName();

// The local time now as reports stamp it: "2026-12-16T13:40:05".
std::string LocalTimestamp();

}  // namespace kld::cli
