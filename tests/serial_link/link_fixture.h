#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/recording_port.h"
#include "serial_link/serial_link.h"

namespace kld::testing {

// A tick counter that steps by one every readsPerStep reads (never when 0), the way the
// real one moves on while the link spins on it. Throws when read far more often than
// any frame needs, so a wait that never ends fails the test instead of hanging it.
class FakeTicks final : public TickCounter {
public:
    std::uint32_t Now() override {
        if (++reads > 1'000'000) {
            throw std::logic_error("the tick counter was read a million times");
        }
        const std::uint32_t now = value;
        lastRead = now;
        if (readsPerStep != 0 && reads % readsPerStep == 0) {
            ++value;
        }
        return now;
    }
    std::uint32_t value = 0;
    std::uint32_t lastRead = 0;
    int readsPerStep = 0;
    int reads = 0;
};

// The port writes that shift the given bits: 0, 1 for a 0 and 4, 5 for a 1.
inline std::vector<std::uint8_t> BitWrites(std::string_view bits) {
    std::vector<std::uint8_t> writes;
    for (const char bit : bits) {
        writes.push_back(bit == '1' ? 4 : 0);
        writes.push_back(bit == '1' ? 5 : 1);
    }
    return writes;
}

inline std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The 16-bit frames shifted by count * 32 writes from index first on, in the order
// they went out, as the DIN levels at the clocking writes.
inline std::vector<std::string> ShiftedFrames(const std::vector<std::uint8_t>& writes,
                                              std::size_t first, int count) {
    std::vector<std::string> frames;
    for (int m = 0; m < count; ++m) {
        std::string frame;
        for (std::size_t j = 0; j < 16; ++j) {
            const std::size_t clocking = first + static_cast<std::size_t>(m) * 32 + 2 * j + 1;
            frame += (writes.at(clocking) & 4) != 0 ? '1' : '0';
        }
        frames.push_back(frame);
    }
    return frames;
}

inline const std::string kNoOpFrame = "0000000011111111";

class LinkTest : public ::testing::Test {
protected:
    RecordingPort port;
    FakeTicks ticks;
    SerialLink link{port, ticks};
};

}  // namespace kld::testing
