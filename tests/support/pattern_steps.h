#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/wire.h"

namespace kld::testing {

// One register write as the patterns are described: address and data.
using ExpectedWrite = std::pair<std::uint8_t, std::uint8_t>;
using ExpectedStep = std::vector<ExpectedWrite>;

// The eight digit registers (01 to 08), digit 0 first, with the data given per digit.
inline ExpectedStep DigitWrites(const std::vector<std::uint8_t>& data) {
    ExpectedStep step;
    for (std::uint8_t digit = 0; digit < 8; ++digit) {
        step.push_back({static_cast<std::uint8_t>(0x01 + digit), data[digit]});
    }
    return step;
}

inline ExpectedStep DigitWrites(std::uint8_t each) {
    return DigitWrites(std::vector<std::uint8_t>(8, each));
}

// The steps of each pattern as the manual describes them, written from that description and
// not from the bench's code: the first one turns display test off (0F 00), sets decode mode
// 00 (09) and scan limit 07 (0B) before its digits and shutdown 01 (0C) after them; the
// intensity is never written.
inline std::vector<ExpectedStep> ExpectedSteps(const std::string& pattern) {
    std::vector<ExpectedStep> steps;
    if (pattern == "segments") {
        for (const std::uint8_t segment : {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x80}) {
            steps.push_back(DigitWrites(segment));
        }
    } else if (pattern == "digits") {
        for (int lit = 0; lit < 8; ++lit) {
            std::vector<std::uint8_t> data(8, 0x00);
            data[static_cast<std::size_t>(lit)] = 0xFF;
            steps.push_back(DigitWrites(data));
        }
    } else if (pattern == "all") {
        steps.push_back(DigitWrites(0xFF));
    } else {
        steps.push_back(DigitWrites({0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}));
        steps.push_back(DigitWrites({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
    }
    steps.front().insert(steps.front().begin(), {{0x0F, 0x00}, {0x09, 0x00}, {0x0B, 0x07}});
    steps.front().push_back({0x0C, 0x01});
    return steps;
}

// The latches a step makes on a chain of `drivers`: one a write, the same frame for every
// driver.
inline std::vector<std::vector<std::uint16_t>> LatchesOf(const ExpectedStep& step, int drivers) {
    std::vector<std::vector<std::uint16_t>> latches;
    for (const auto& [address, data] : step) {
        latches.emplace_back(static_cast<std::size_t>(drivers), wire::Frame(address, data));
    }
    return latches;
}

}  // namespace kld::testing
