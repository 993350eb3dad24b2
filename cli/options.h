#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_core/bench_options.h"

namespace kld::cli {

// kldctl's command line: the options, and the command and its words, in any order.
struct Options {
    enum class Action { Command, Help, Version, Error };
    Action action = Action::Command;
    BenchOptions bench;  // --port, --capture, --capture-limit
    // Unset: taken from the settings file, else the default.
    std::optional<std::uint16_t> portBase;
    std::optional<int> drivers;
    std::optional<bool> paced;
    std::string junitPath;  // empty: no JUnit report
    // --step: how long each step of a pattern is held, where a script line gives no hold.
    std::optional<std::chrono::milliseconds> stepHold;
    std::optional<bool> answer;  // --answer yes|no: every question answered so
    bool stopOnFail = false;     // --stop-on-fail: every expectation is a requirement
    // run: the unit under test ("ask": asked on the terminal); history: the unit to list.
    std::string unit;
    // --results: the store's text (a SQLite file, a PostgreSQL URI, none); unset: the
    // default store.
    std::optional<std::string> results;
    // history and yield: which runs (--script, --since, --limit) and how shown (--format).
    std::string script;
    std::string since;
    std::optional<int> limit;
    std::string format = "text";
    bool noSettings = false;     // --no-settings: the settings file is not read
    std::vector<std::string_view> command;
    std::string error;  // for Error: the first fault, in one sentence
};

Options ParseOptions(const std::vector<std::string_view>& arguments);

// The most characters a unit's name may have: a serial number, a barcode's text.
inline constexpr std::size_t kUnitLimit = 64;
// Why `unit` cannot name a unit under test (empty, too long, not printable); empty when it
// can.
std::string UnitFault(std::string_view unit);

std::string Usage();
std::string VersionText();

}  // namespace kld::cli
