#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <streambuf>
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

// Standard output as kldctl writes its results, straight to the file and each flush whole.
// A write that a stop signal interrupts goes on where it was, so that when the reader is
// slower than the run the lines that end it (TAP's "Bail out!") follow whole lines
// whenever the reader drains them; a write that a further signal interrupts after the stop
// fails as into a closed output, so that a reader that never reads cannot hold kldctl.
class StandardOutput final : public std::streambuf {
public:
    StandardOutput() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    ~StandardOutput() override { sync(); }
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::array<char, 4096> buffer_{};
    bool failed_ = false;
};

bool StandardErrorIsTerminal();

// Where the system names the file standard input reads ("/dev/stdin"), so that kldctl can
// tell it from the files it writes; empty where the system names none.
std::filesystem::path StandardInputPath();

// Why a read of standard input (std::cin) failed, once the reading ended; empty when none
// failed.
std::string StandardInputFailure();

// The terminal that controls this process (/dev/tty, the console), whatever standard
// input and output are; null when it has none, as under a CI job or a service.
std::unique_ptr<Terminal> OpenControllingTerminal();

// The name of this computer for reports; "localhost" when the system gives none.
std::string HostName();

// The local time now as reports stamp it: "2026-12-16T13:40:05".
std::string LocalTimestamp();

// The time now in UTC as the results store stamps runs, the same on every station of a
// line: "2026-12-17T10:40:05Z".
std::string UtcTimestamp();

// The results store a run records to unless --results names another:
// $XDG_STATE_HOME/kld-testbench/results.sqlite, else ~/.local/state/...; empty when neither
// variable is set.
std::string DefaultResultsFile();

}  // namespace kld::cli
