#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture/vcd_capture.h"
#include "tests/support/chain_link.h"

namespace kld {
namespace {

// What a decoder finds in a capture: the clock pulses of each latched frame, and those of
// a frame the file cuts short.
struct Frames {
    std::vector<int> pulsesPerLatch;
    int pulsesAfterLastLatch = 0;
    char lastLoadCs = '?';
    bool endsAtATime = false;
};

Frames ReadFrames(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::map<char, std::string> names;
    std::string line;
    while (std::getline(in, line) && line != "$enddefinitions $end") {
        std::istringstream words(line);
        std::string keyword, type, width, code, name;
        if (words >> keyword >> type >> width >> code >> name && keyword == "$var") {
            names[code[0]] = name;
        }
    }
    Frames frames;
    std::map<std::string, char> levels;
    int pulses = 0;
    while (std::getline(in, line)) {
        frames.endsAtATime = !line.empty() && line[0] == '#';
        if (line.size() != 2 || !names.contains(line[1])) {
            continue;
        }
        const std::string& wire = names[line[1]];
        const char before = levels[wire];
        levels[wire] = line[0];
        if (wire == "CLK" && before == '0' && line[0] == '1') {
            ++pulses;
        } else if (wire == "LOAD_CS" && before == '0' && line[0] == '1') {
            frames.pulsesPerLatch.push_back(pulses);
            pulses = 0;
        }
    }
    frames.pulsesAfterLastLatch = pulses;
    frames.lastLoadCs = levels["LOAD_CS"];
    return frames;
}

struct LimitCase {
    int drivers;
    std::uint64_t limit;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.drivers << " drivers, " << c.limit << " bytes";
}

class CaptureLimitOnTheLink : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("kld_capture_limit_" + std::to_string(getpid()) + ".vcd");
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::filesystem::path path_;
};

// Frames written through the link until well past the limit: the file stops within the
// limit after a latch, so every frame in it is whole, and no frame begun is left in it.
// The writes all reach the chain, and the user hears of the limit once.
TEST_P(CaptureLimitOnTheLink, StopsAfterALatchWithEveryFrameWhole) {
    const LimitCase& test = GetParam();
    testing::SimulatedChain sim(test.drivers);
    VcdCapture capture(sim.port, path_.string(), &sim.port, test.limit);
    int told = 0;
    capture.SetProblemListener([&](const std::string&) { ++told; });
    testing::ChainLink link(capture, test.drivers);
    int writesAfter = 0;
    int last = 0;
    for (; last < 100000 && writesAfter < 20; ++last) {
        writesAfter += told;
        link.Write(0, static_cast<std::uint8_t>(1 + last % 8), static_cast<std::uint8_t>(last));
    }
    --last;
    EXPECT_FALSE(capture.Close());
    EXPECT_EQ(told, 1);
    EXPECT_LE(std::filesystem::file_size(path_), test.limit);

    const Frames frames = ReadFrames(path_);
    EXPECT_TRUE(frames.endsAtATime);
    EXPECT_EQ(frames.pulsesAfterLastLatch, 0) << "a frame was cut short";
    EXPECT_EQ(frames.lastLoadCs, '1');
    for (const int pulses : frames.pulsesPerLatch) {
        ASSERT_EQ(pulses, 16 * test.drivers);
    }
    // The chain took the writes past the limit as well.
    EXPECT_EQ(sim.chain.driver(test.drivers).Registers().digits[last % 8],
              static_cast<std::uint8_t>(last));
}

INSTANTIATE_TEST_SUITE_P(Limits, CaptureLimitOnTheLink,
                         ::testing::Values(LimitCase{1, kMinCaptureLimit},
                                           LimitCase{3, kMinCaptureLimit}, LimitCase{3, 5000},
                                           LimitCase{16, kMinCaptureLimit},
                                           LimitCase{16, 65536 + 3000}, LimitCase{16, 200001}));

}  // namespace
}  // namespace kld
