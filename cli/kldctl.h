#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/operator.h"
#include "ports/port_router.h"
#include "ports/port_scan.h"

namespace kld::cli {

// Exit statuses.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusExpectationFailed = 1;
inline constexpr int kStatusUsage = 2;
inline constexpr int kStatusPortFailed = 3;
// A signal or a closed standard output ended the run between two frames.
inline constexpr int kStatusInterrupted = 4;

// What kldctl takes from the system it runs on; tests give their own.
struct RunEnvironment {
    bool terminal = false;  // standard error is a terminal: progress is shown there
    // Why the run should stop, asked between two frames; empty to go on. Unset: never.
    std::function<std::string()> stopReason;
    std::string hostname = "localhost";
    // What `ports` lists. Unset: the machine's own ports.
    std::function<PortScan()> scanPorts;
    // The file behind `in`, where the system names it, so that no output overwrites it;
    // empty: none is known.
    std::filesystem::path standardInput;
    // Why reading `in` failed, asked once it ended (a failed read looks like the end of the
    // input); empty when none failed. Unset: reading it never fails.
    std::function<std::string()> inputFailure;
    // The terminal where the operator answers questions, opened at the first one; it gives
    // null when there is none. Unset: there is none.
    std::function<std::unique_ptr<Terminal>()> openTerminal;
    // The --results text a run records to when the command line gives none (the default
    // SQLite file; empty when the system names no place for it). Unset: nothing is recorded
    // unless asked for.
    std::optional<std::string> defaultResults;
};

// One run of kldctl with the arguments after the program name: scripts from `in` ("-"),
// results to `out`, errors to `err`, the system's real ports, the window's settings read
// from `settingsFile`. Returns the exit status.
int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& settingsFile,
        const RunEnvironment& environment = {});
// The same with the real ports `ports` (null: none) instead of the system's.
int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, ParallelPorts* ports, const std::filesystem::path& settingsFile,
        const RunEnvironment& environment = {});

}  // namespace kld::cli
