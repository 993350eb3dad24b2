#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "ports/port_router.h"

namespace kld::cli {

// Exit statuses.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusExpectationFailed = 1;
inline constexpr int kStatusUsage = 2;
inline constexpr int kStatusPortFailed = 3;

// One run of kldctl with the arguments after the program name: scripts from `in` ("-"),
// results to `out`, errors to `err`, the system's real ports, the window's settings read
// from `settingsFile`. Returns the exit status.
int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& settingsFile);
// The same with the real ports `ports` (null: none) instead of the system's.
int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, ParallelPorts* ports, const std::filesystem::path& settingsFile);

}  // namespace kld::cli
