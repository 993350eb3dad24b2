#pragma once

#include <array>
#include <string_view>

namespace kld {

// The one-bit signals of a capture file, in the order of its identifier codes.
inline constexpr std::array<std::string_view, 4> kCaptureSignals{"CLK", "LOAD_CS", "DIN", "DOUT"};
inline constexpr std::string_view kClkSignal = kCaptureSignals[0];
inline constexpr std::string_view kLoadCsSignal = kCaptureSignals[1];
inline constexpr std::string_view kDinSignal = kCaptureSignals[2];
inline constexpr std::string_view kDoutSignal = kCaptureSignals[3];

}  // namespace kld
