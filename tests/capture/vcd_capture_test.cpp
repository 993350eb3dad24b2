/*
 * Checks what a capture writes to its file for a given run of port accesses: the header and idle
 * levels, the line changes, where DOUT comes from, and the time stamps. It also covers closing,
 * refused accesses and a file that cannot be created. Most tests wrap a fake port, drive the
 * capture, let it close, and then parse the file back to compare levels, steps or times. The
 * parsing has to come after the close, since closing adds the final time stamp. Tests that need
 * exact times replace the clock with one of given gaps.
 */
#include "capture/vcd_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/capture/vcd_capture_fixture.h"
#include "tests/support/fake_port.h"

namespace kld {
namespace {

using testing::Change;
using testing::ClockFollowingPort;
using testing::ClockWithGaps;
using testing::Dump;
using testing::FileText;
using testing::ReadDump;
using testing::Steps;
using testing::VcdCaptureTest;

TEST_F(VcdCaptureTest, HeaderDeclaresTheFourLinesAtOneMicrosecond) {
    testing::FakePort inner;
    // Closed without an access, so the file holds only what the capture writes by itself.
    EXPECT_TRUE(VcdCapture(inner, path_).Close());

    const Dump dump = ReadDump(path_);
    EXPECT_EQ(dump.timescale, "1 us");
    const std::map<std::string, std::string> wires = {
        {"CLK", "wire 1"}, {"LOAD_CS", "wire 1"}, {"DIN", "wire 1"}, {"DOUT", "wire 1"}};
    EXPECT_EQ(dump.wires, wires);
    // Idle lines, DOUT unknown until the first status read.
    const std::map<std::string, char> initial = {
        {"CLK", '0'}, {"LOAD_CS", '1'}, {"DIN", '0'}, {"DOUT", 'x'}};
    EXPECT_EQ(dump.initial, initial);
    // Stops the test here if there are no times, since front() on an empty vector is undefined.
    ASSERT_FALSE(dump.times.empty());
    EXPECT_EQ(dump.times.front(), 0u);
}

TEST_F(VcdCaptureTest, WithoutProbeRecordsLineChangesAndDoutFromStatusReads) {
    testing::FakePort inner;
    // 0x20 is the DOUT bit and 0xDF is every other bit, so the second read must give DOUT 0
    // although its status is not zero.
    inner.statuses = {0x20, 0xDF, 0x20};
    {
        // The inner block ends the capture's life, and its destructor closes the file before the
        // file is read below.
        VcdCapture capture(inner, path_);
        capture.Write(2);  // idle already: nothing changes
        capture.Write(4);
        capture.Write(5);
        EXPECT_EQ(capture.Read(), 0x20);
        capture.Write(0);
        EXPECT_EQ(capture.Read(), 0xDF);  // every bit but DOUT
        EXPECT_EQ(capture.Read(), 0x20);
        capture.Write(2);
        capture.Write(2);
    }
    // One entry per time stamp. Accesses that leave the levels as they were, such as the first and
    // last Write(2), have no entry.
    const std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0", "DIN=1"}, {"CLK=1"}, {"DOUT=1"}, {"CLK=0", "DIN=0"}, {"DOUT=0"}, {"DOUT=1"},
        {"LOAD_CS=1"},
    };
    // Six writes and three reads. The writes that changed nothing count too: only the recording
    // skips them, not the port.
    EXPECT_EQ(Steps(ReadDump(path_)), expected);
    // Every access reached the inner port, in order.
    ASSERT_EQ(inner.seen.size(), 9u);
    EXPECT_EQ(inner.seen[3], (PortEvent{PortEvent::Kind::Read, 0x20}));
}

TEST_F(VcdCaptureTest, WithProbeDoutFollowsTheChainAfterEachWriteNotTheReads) {
    ClockFollowingPort inner;
    // Set before the capture is made, because the initial DOUT is taken from the probe then; it is
    // 1 here where it would be x without a probe.
    inner.dout = true;
    {
        // The same object serves as the port and as the probe.
        VcdCapture capture(inner, path_, &inner);
        capture.Write(0);  // LOAD_CS falls; DOUT follows CLK low
        capture.Write(1);
        capture.Read();  // reads 0x20 but DOUT is the probe's
        capture.Write(2);
    }
    const Dump dump = ReadDump(path_);
    EXPECT_EQ(dump.initial.at("DOUT"), '1');
    const std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0", "DOUT=0"}, {"CLK=1", "DOUT=1"}, {"CLK=0", "LOAD_CS=1", "DOUT=0"}};
    // The read adds no step: DOUT changes only along with the writes that move CLK.
    EXPECT_EQ(Steps(dump), expected);
}

// Real gaps between accesses, and the time stamps they must give (after #0): one per
// access, CLK toggling at each, then the one Close adds.
struct TimeBaseCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<std::chrono::nanoseconds> gaps;  // before each access, then before Close
    std::vector<std::uint64_t> times;
};

class VcdCaptureTimeBase : public VcdCaptureTest,
                           public ::testing::WithParamInterface<TimeBaseCase> {};

TEST_P(VcdCaptureTimeBase, EachAccessTakesItsRealGapInMicrosecondsBetween1AndAHundredMs) {
    const TimeBaseCase& test = GetParam();
    testing::FakePort inner;
    {
        VcdCapture capture(inner, path_, nullptr, kDefaultCaptureLimit, ClockWithGaps(test.gaps));
        // The last gap is left for Close, so five gaps make four writes. Adding 1 on the left
        // keeps an empty list from wrapping the unsigned size.
        for (std::size_t access = 0; access + 1 < test.gaps.size(); ++access) {
            // CLK has to toggle each time, because an access that changes no line leaves no time
            // stamp to check.
            capture.Write(access % 2 == 0 ? 1 : 0);
        }
    }
    std::vector<std::uint64_t> expected = {0};
    expected.insert(expected.end(), test.times.begin(), test.times.end());
    EXPECT_EQ(ReadDump(path_).times, expected);
}

using namespace std::chrono_literals;
// A step is rounded, not cut: after 1002, a gap of 2500 ns gives 1005, where cutting would give
// 1004. It is then held between 1 us and 100 ms. When the clock goes back, the step is 1 and later
// gaps count from the new reading: 5, -3, 2 and 0 us give 5, 6, 8 and 9.
INSTANTIATE_TEST_SUITE_P(
    Gaps, VcdCaptureTimeBase,
    ::testing::Values(TimeBaseCase{"FasterThanAMicrosecondIsOneEach",
                                   {0ns, 1ns, 499ns, 999ns, 0ns},
                                   {1, 2, 3, 4, 5}},
                      TimeBaseCase{"KeptToTheNearestMicrosecond",
                                   {1ms, 2499ns, 2500ns, 17ms, 1us},
                                   {1000, 1002, 1005, 18005, 18006}},
                      TimeBaseCase{"PacedMillisecondsStayMilliseconds",
                                   {1ms, 1ms, 1ms, 1001us, 1ms},
                                   {1000, 2000, 3000, 4001, 5001}},
                      TimeBaseCase{"LongPausesShortenTo100ms",
                                   {10s, 100ms, 100ms + 499ns, 3600s, 3s},
                                   {100000, 200000, 300000, 400000, 500000}},
                      TimeBaseCase{"ClockGoingBackIsOneStep", {5us, -3us, 2us, 0ns}, {5, 6, 8, 9}}),
    [](const ::testing::TestParamInfo<TimeBaseCase>& param) { return param.param.name; });

TEST_F(VcdCaptureTest, AnAccessThatChangesNothingStillTakesItsStep) {
    testing::FakePort inner;
    inner.statuses = {0, 0};
    {
        VcdCapture capture(inner, path_, nullptr, kDefaultCaptureLimit, ClockWithGaps({1ms}));
        capture.Write(1);  // 1000
        capture.Write(1);  // 2000, no change
        capture.Read();    // 3000: DOUT from x to 0
        capture.Read();    // 4000, no change
        capture.Write(0);  // 5000
    }                      // Close: 6000
    // 2000 and 4000 are missing as nothing changed then, yet the later stamps still include those
    // steps.
    EXPECT_EQ(ReadDump(path_).times, (std::vector<std::uint64_t>{0, 1000, 3000, 5000, 6000}));
}

TEST_F(VcdCaptureTest, AccessesFasterThanTheClockStillGetTimesOfTheirOwn) {
    testing::FakePort inner;
    constexpr int kWrites = 2000;
    {
        VcdCapture capture(inner, path_);
        for (int i = 0; i < kWrites; ++i) {
            // 3 and 2 differ only in CLK, and the lines idle at 2, so each write makes exactly one
            // change.
            capture.Write(static_cast<std::uint8_t>(i % 2 == 0 ? 3 : 2));
        }
    }
    const Dump dump = ReadDump(path_);  // fails on any time that does not increase
    EXPECT_EQ(dump.changes.size(), static_cast<std::size_t>(kWrites));
}

TEST_F(VcdCaptureTest, CaptureLongerThanOneBlockIsWrittenWhole) {
    testing::FakePort inner;
    constexpr int kBits = 21000;  // several blocks of the file's buffer
    {
        VcdCapture capture(inner, path_);
        for (int i = 0; i < kBits; ++i) {
            // DIN holds its level for three bits at a time and starts at 1 against an idle 0, so
            // it changes 21000 / 3 = 7000 times. A lost or doubled block would upset this count or
            // that of the clock rises.
            const bool one = (i / 3) % 2 == 0;
            capture.Write(one ? 4 : 0);
            capture.Write(one ? 5 : 1);
        }
    }
    const Dump dump = ReadDump(path_);
    int rises = 0;
    int dinChanges = 0;
    for (const Change& change : dump.changes) {
        rises += change.wire == "CLK" && change.level == '1';
        dinChanges += change.wire == "DIN";
    }
    EXPECT_EQ(rises, kBits);
    EXPECT_EQ(dinChanges, kBits / 3);
    EXPECT_EQ(dump.lastLine[0], '#') << "the file ends with the closing time stamp";
}

TEST_F(VcdCaptureTest, CloseLeavesACompleteFileAndStopsRecording) {
    testing::FakePort inner;
    VcdCapture capture(inner, path_);
    int told = 0;
    capture.SetProblemListener([&](const std::string&) { ++told; });
    capture.Write(5);
    EXPECT_TRUE(capture.Close());
    const std::string closed = FileText(path_);
    const Dump dump = ReadDump(path_);
    EXPECT_EQ(Steps(dump),
              (std::vector<std::vector<std::string>>{{"CLK=1", "LOAD_CS=0", "DIN=1"}}));
    ASSERT_EQ(dump.times.size(), 3u);  // #0, the write, the close
    EXPECT_GT(dump.times[2], dump.times[1]);

    capture.Write(0);
    // A second Close gives the same answer and, as the next check shows, adds no further time
    // stamp.
    EXPECT_TRUE(capture.Close());
    EXPECT_EQ(FileText(path_), closed);
    // One write before Close and one after it.
    EXPECT_EQ(inner.seen.size(), 2u) << "the port is still driven after Close";
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(capture.Problem());
}

TEST_F(VcdCaptureTest, RefusedAccessIsPassedOnAndNotRecorded) {
    testing::FakePort inner;
    {
        VcdCapture capture(inner, path_);
        // Set after the capture is made, so that only the two accesses below are refused.
        inner.refuse = true;
        EXPECT_THROW(capture.Write(5), PortError);
        EXPECT_THROW(capture.Read(), PortError);
    }
    // Even a refused write whose value differs from the idle levels must leave no change in the
    // file.
    EXPECT_TRUE(ReadDump(path_).changes.empty());
}

TEST_F(VcdCaptureTest, UncreatableFileIsNamedWithTheReasonAndTheFix) {
    testing::FakePort inner;
    const std::string path = (folder_ / "no_such_folder" / "cap.vcd").string();
    try {
        VcdCapture capture(inner, path);
        // Reached only if the constructor does not throw; an exception of another type would also
        // fail the test, as it passes the handler by.
        FAIL() << "no error for " << path;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // The reason is compared with the system's own text for ENOENT, so the test does not
        // depend on its wording.
        EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
        EXPECT_NE(message.find("Give --capture a file in a folder"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kld
