#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/port_spec.h"
#include "capture/vcd_capture.h"

namespace kld::cli {

// kldctl's command line: options, then the command and its words.
struct Options {
    enum class Action { Command, Help, Version, Error };
    Action action = Action::Command;
    PortChoice port = PortChoice::Auto;
    std::optional<PortSpec> adapter;  // set: this adapter instead of the port choice
    // Unset: taken from the settings file, else the default.
    std::optional<std::uint16_t> portBase;
    std::optional<int> drivers;
    std::optional<bool> paced;
    std::string capturePath;  // empty: no capture
    std::uint64_t captureLimit = kDefaultCaptureLimit;
    std::string junitPath;    // empty: no JUnit report
    std::vector<std::string_view> command;
    std::string error;  // for Error: what is wrong, in one sentence
};

Options ParseOptions(const std::vector<std::string_view>& arguments);

std::string Usage();
std::string VersionText();

}  // namespace kld::cli
