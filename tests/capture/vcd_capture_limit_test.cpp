/*
 * Checks how a capture behaves against its size limit: how the limit is read from text, which
 * limits the constructor refuses, and where a recording stops once the limit is reached. The
 * stopping tests record one repeatable stream twice, first under the default limit as a reference
 * and then under a tighter one, and compare the files byte for byte. The capped file must be a
 * prefix of the reference that ends just after a latch, while the port still gets the full stream.
 * Both captures share one report count, so a final count of one also shows that the reference
 * reported nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "capture/vcd_capture.h"
#include "tests/capture/vcd_capture_fixture.h"
#include "tests/support/fake_port.h"

namespace kld {
namespace {

using testing::Change;
using testing::ClockWithGaps;
using testing::Dump;
using testing::FileText;
using testing::ReadDump;
using testing::VcdCaptureTest;
using namespace std::chrono_literals;

struct LimitText {
    const char* text;
    // Empty for a text that the parser must refuse.
    std::optional<std::uint64_t> bytes;
};

class CaptureLimitParse : public ::testing::TestWithParam<LimitText> {};

TEST_P(CaptureLimitParse, TakesBytesWithABinaryUnitAndNothingElse) {
    EXPECT_EQ(ParseCaptureLimit(GetParam().text), GetParam().bytes)
        << '"' << GetParam().text << '"';
}

// The refusals sit next to accepted values: 1023 is one short of 1024, and 18446744073709551616 is
// 2^64, one more than 64 bits hold. The largest G count gives (2^34 - 1) * 2^30 = 2^64 - 2^30.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaptureLimitParse,
    ::testing::Values(
        LimitText{"67108864", 67108864}, LimitText{"64M", 67108864}, LimitText{"64m", 67108864},
        LimitText{"65536K", 67108864}, LimitText{"65536k", 67108864}, LimitText{"2G", 2147483648},
        LimitText{"2g", 2147483648}, LimitText{"1K", 1024}, LimitText{"1024", 1024},
        LimitText{"0064M", 67108864},
        // the largest count a G still fits in 64 bits, and the next
        LimitText{"17179869183G", 18446744072635809792u}, LimitText{"17179869184G", std::nullopt},
        LimitText{"18446744073709551616", std::nullopt}, LimitText{"1023", std::nullopt},
        LimitText{"0", std::nullopt}, LimitText{"0K", std::nullopt}, LimitText{"", std::nullopt},
        LimitText{"M", std::nullopt}, LimitText{"64MB", std::nullopt},
        LimitText{"64MiB", std::nullopt}, LimitText{"64 M", std::nullopt},
        LimitText{" 64M", std::nullopt}, LimitText{"64M ", std::nullopt},
        LimitText{"+64M", std::nullopt}, LimitText{"-1", std::nullopt},
        LimitText{"1.5M", std::nullopt}, LimitText{"64T", std::nullopt},
        LimitText{"0x400", std::nullopt}));

TEST_F(VcdCaptureTest, LimitBelowTheSmallestIsRefused) {
    testing::FakePort inner;
    EXPECT_THROW(VcdCapture(inner, path_, nullptr, kMinCaptureLimit - 1), std::invalid_argument);
    EXPECT_NO_THROW(VcdCapture(inner, path_, nullptr, kMinCaptureLimit));
}

constexpr int kStreamBits = 20000;
constexpr int kStreamFrameBits = 16;
// Two writes a bit and one latch a frame: 40000 + 1250 = 41250. The bit count is a multiple of 16,
// so the stream ends on a latch.
constexpr std::size_t kStreamWrites = 2 * kStreamBits + kStreamBits / kStreamFrameBits;
// The most a frame of the stream takes in the file, with its time stamps.
constexpr std::size_t kStreamFrameBytes = 512;

// Writes a stream of 16-bit frames, each latched by LOAD/CS rising, with a fixed step per
// access, so that two captures of it are the same byte for byte up to where one of them
// stops.
bool CaptureStream(testing::FakePort& inner, const std::string& path, std::uint64_t limit,
                   int& told, std::string& message) {
    VcdCapture capture(inner, path, nullptr, limit, ClockWithGaps({1us}));
    // Adds to the caller's count without resetting it, so reports add up over several captures.
    capture.SetProblemListener([&](const std::string& text) {
        ++told;
        message = text;
    });
    for (int bit = 0; bit < kStreamBits; ++bit) {
        const bool one = bit % 3 == 0;
        // In the written value 1 is CLK, 2 is LOAD/CS and 4 is DIN: the data is set while the
        // clock is low, then held while it rises.
        capture.Write(one ? 4 : 0);
        capture.Write(one ? 5 : 1);
        if (bit % kStreamFrameBits == kStreamFrameBits - 1) {
            // Raises LOAD/CS with CLK and DIN low; the first write of the next frame lowers it
            // again.
            capture.Write(2);
        }
    }
    return capture.Close();
}

// LOAD_CS as the dump leaves it, and the clock pulses after its last rise.
std::pair<char, int> LoadCsAndPulsesAtTheEnd(const Dump& dump) {
    char loadCs = dump.initial.at("LOAD_CS");
    char clk = dump.initial.at("CLK");
    int pulses = 0;
    for (const Change& change : dump.changes) {
        if (change.wire == "LOAD_CS") {
            // Only a change from 0 to 1 restarts the count, so a repeated level would not hide
            // pulses.
            pulses = change.level == '1' && loadCs == '0' ? 0 : pulses;
            loadCs = change.level;
        } else if (change.wire == "CLK") {
            pulses += change.level == '1' && clk == '0';
            clk = change.level;
        }
    }
    return {loadCs, pulses};
}

class VcdCaptureLimit : public VcdCaptureTest,
                        public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(VcdCaptureLimit, StopsWithinTheLimitAfterALatchReportedOnce) {
    const std::uint64_t limit = GetParam();
    testing::FakePort inner;
    int told = 0;
    std::string message;
    const std::string whole = path_ + ".whole";
    ASSERT_TRUE(CaptureStream(inner, whole, kDefaultCaptureLimit, told, message));
    // If the stream fit within the limit, nothing would be cut and the checks below would prove
    // nothing.
    ASSERT_GT(std::filesystem::file_size(whole), limit);
    // Forgets the reference's writes, so that the count below covers the capped capture alone.
    inner.seen.clear();

    EXPECT_FALSE(CaptureStream(inner, path_, limit, told, message))
        << "a capped capture is not whole";
    EXPECT_EQ(inner.seen.size(), kStreamWrites) << "every write reached the port";
    EXPECT_EQ(told, 1);
    EXPECT_NE(message.find(path_), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(limit) + " bytes"), std::string::npos) << message;
    EXPECT_NE(message.find("--capture-limit"), std::string::npos) << message;

    const std::string text = FileText(path_);
    EXPECT_LE(text.size(), limit);
    // For a limit of 5000 the size must be 4489 to 5000, so stopping at a latch gives up less than
    // one frame's allowance.
    EXPECT_GT(text.size() + kStreamFrameBytes, limit) << "the file stops short of its limit";
    EXPECT_EQ(text, FileText(whole).substr(0, text.size())) << "the start of the whole capture";
    const Dump dump = ReadDump(path_);
    EXPECT_EQ(dump.lastLine[0], '#') << "the file ends at a time";
    EXPECT_FALSE(dump.changes.empty());
    // A cut inside a frame would leave LOAD/CS at 0, because the frame's first write lowers it.
    EXPECT_EQ(LoadCsAndPulsesAtTheEnd(dump), std::make_pair('1', 0))
        << "the file ends between two frames";
}

INSTANTIATE_TEST_SUITE_P(Bytes, VcdCaptureLimit,
                         ::testing::Values(kMinCaptureLimit, 5000, 65537, 200001));

TEST_F(VcdCaptureTest, LimitIsWholeBytesAndAFileThatFillsItExactlyIsWhole) {
    testing::FakePort inner;
    int told = 0;
    std::string message;
    const std::string whole = path_ + ".whole";
    ASSERT_TRUE(CaptureStream(inner, whole, kDefaultCaptureLimit, told, message));
    const std::uint64_t size = std::filesystem::file_size(whole);

    // The limit is inclusive: a file of exactly that size is whole, and one byte less cuts it.
    EXPECT_TRUE(CaptureStream(inner, path_, size, told, message)) << message;
    EXPECT_EQ(FileText(path_), FileText(whole));
    EXPECT_FALSE(CaptureStream(inner, path_, size - 1, told, message));
    EXPECT_EQ(told, 1);
    EXPECT_NE(message.find(std::to_string(size - 1) + " bytes"), std::string::npos) << message;
}

}  // namespace
}  // namespace kld
