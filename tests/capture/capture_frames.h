#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/capture/vcd_capture_fixture.h"

namespace kld::testing {

// The frames of each latch a capture shows, read from its lines alone as a logic analyser
// reads them: DIN as it stands at every rising edge of CLK while LOAD_CS is low, 16 bits a
// frame, most significant first, and a stream's frames handed over at the rising edge of
// LOAD_CS; the first frame of a latch is the one for the last driver of the chain.
inline std::vector<std::vector<std::uint16_t>> LatchedFramesOf(const Dump& dump) {
    std::map<std::string, char> levels = dump.initial;
    std::vector<std::vector<std::uint16_t>> latches;
    std::vector<bool> bits;
    const auto settle = [&](const std::map<std::string, char>& before) {
        if (levels["LOAD_CS"] == '0' && before.at("CLK") == '0' && levels["CLK"] == '1') {
            bits.push_back(levels["DIN"] == '1');
        }
        if (before.at("LOAD_CS") == '0' && levels["LOAD_CS"] == '1') {
            std::vector<std::uint16_t> frames;
            for (std::size_t at = 0; at + 16 <= bits.size(); at += 16) {
                std::uint16_t frame = 0;
                for (std::size_t k = 0; k < 16; ++k) {
                    frame = static_cast<std::uint16_t>(frame << 1 | (bits[at + k] ? 1 : 0));
                }
                frames.push_back(frame);
            }
            EXPECT_EQ(bits.size() % 16, 0u) << "a latch after a torn frame";
            latches.push_back(std::move(frames));
            bits.clear();
        }
    };
    // The changes of one time stamp are one port access: they take effect together.
    std::map<std::string, char> before = levels;
    for (std::size_t i = 0; i < dump.changes.size(); ++i) {
        levels[dump.changes[i].wire] = dump.changes[i].level;
        if (i + 1 == dump.changes.size() || dump.changes[i + 1].time != dump.changes[i].time) {
            settle(before);
            before = levels;
        }
    }
    return latches;
}

}  // namespace kld::testing
