#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kld::testing {

// A chain length and mode for a write then read-back through an adapter.
struct RoundTrip {
    int drivers;
    bool fast;
};

inline void PrintTo(const RoundTrip& c, std::ostream* out) {
    *out << c.drivers << (c.fast ? " fast" : " paced");
}

// One and sixteen drivers, each fast and paced.
inline auto RoundTrips() {
    return ::testing::Values(RoundTrip{1, true}, RoundTrip{16, true}, RoundTrip{1, false},
                             RoundTrip{16, false});
}

inline std::string RoundTripName(const ::testing::TestParamInfo<RoundTrip>& param) {
    return std::to_string(param.param.drivers) + "Drivers" + (param.param.fast ? "Fast" : "Paced");
}

// A failure message names the device, the reason and the fix: each mention must be in it.
inline void ExpectMentions(const std::string& message, const std::vector<std::string>& mentions) {
    for (const std::string& mention : mentions) {
        EXPECT_NE(message.find(mention), std::string::npos)
            << "'" << mention << "' missing from: " << message;
    }
}

}  // namespace kld::testing
