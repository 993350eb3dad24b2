#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/wire.h"

namespace kld::wire {

// A register as scripts, kldctl and Python name it.
struct RegisterName {
    std::string_view name;
    std::uint8_t address;
};

inline constexpr std::array<RegisterName, 14> kRegisterNames = {{
    {"noop", reg::kNoOp},
    {"digit0", reg::kDigit0},
    {"digit1", reg::kDigit0 + 1},
    {"digit2", reg::kDigit0 + 2},
    {"digit3", reg::kDigit0 + 3},
    {"digit4", reg::kDigit0 + 4},
    {"digit5", reg::kDigit0 + 5},
    {"digit6", reg::kDigit0 + 6},
    {"digit7", reg::kDigit0 + 7},
    {"decode", reg::kDecodeMode},
    {"intensity", reg::kIntensity},
    {"scan-limit", reg::kScanLimit},
    {"shutdown", reg::kShutdown},
    {"test", reg::kDisplayTest},
}};

// The names in the order a message lists them.
inline constexpr std::string_view kRegisterNameList =
    "noop, digit0 to digit7, decode, intensity, scan-limit, shutdown, test";

// The address of the register named so, or nothing.
inline std::optional<std::uint8_t> RegisterAddress(std::string_view name) {
    for (const RegisterName& named : kRegisterNames) {
        if (named.name == name) {
            return named.address;
        }
    }
    return std::nullopt;
}

}  // namespace kld::wire
