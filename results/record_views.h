#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/results_store.h"

// What `kldctl history` and `kldctl yield` print from the record, as text for a person, or
// as JSON or CSV for other programs.
namespace kld::results {

enum class Format { Text, Json, Csv };
std::optional<Format> ParseFormat(std::string_view text);

// Runs newest first: time, unit, station, script, outcome and the failed tests' names;
// JSON gives each run whole, with its tests.
std::string HistoryReport(const std::vector<RunRecord>& runs, Format format);

struct ScriptYield {
    std::string script;
    int units = 0;                                        // units with a finished run of the script
    int firstPass = 0;                                    // units whose first run passed
    int finalPass = 0;                                    // units whose latest run passed
    std::vector<std::pair<std::string, int>> failedMost;  // test name, failures; most first
};

// Per script, in name order, from runs newest first. A run without a unit, or one still
// under way, names no unit to count.
std::vector<ScriptYield> Yields(const std::vector<RunRecord>& runs);
std::string YieldReport(const std::vector<ScriptYield>& yields, Format format);

}  // namespace kld::results
