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
    bool noSettings = false;     // --no-settings: the settings file is not read
    std::vector<std::string_view> command;
    std::string error;  // for Error: the first fault, in one sentence
};

Options ParseOptions(const std::vector<std::string_view>& arguments);

std::string Usage();
std::string VersionText();

}  // namespace kld::cli
