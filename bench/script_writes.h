#pragma once

#include <cstdint>

namespace kld {

// The writes that kldctl's script, the link and Python's loop each make: 10,000 register
// writes to a 16-driver simulated chain, every driver and digit in turn, with changing
// data (write i: driver i % 16 + 1, digit i % 8, data i * 37 mod 256).
inline constexpr int kDrivers = 16;
inline constexpr int kScriptWrites = 10'000;
inline constexpr std::int64_t kPortWritesPerScript =
    static_cast<std::int64_t>(kScriptWrites) * (32 * kDrivers + 3);

}  // namespace kld
