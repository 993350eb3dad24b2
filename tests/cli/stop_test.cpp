/*
 * Calls cli::Run with a counted question in place of a signal, so that a stop falls at a chosen
 * point: in a stream, in a sleep or before the first frame. A standard output that fails has to
 * end a run in the same way. The tests compare status, reports and messages with the port's
 * recorded accesses, above all that the last frame was latched. The progress test makes the same
 * call with a stop too late to be reached.
 */
#include <regex>
#include <streambuf>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

// The port writes of one frame into a chain of one driver: 16 bits of two writes each,
// LOAD/CS down and up, and the idle level first.
constexpr std::size_t kWritesPerFrame = 35;
// The read count that the settings test expects, 64 a driver + 5 + 8, for a chain of one.
constexpr std::size_t kReadAccesses = 77;

// Asks the run to stop from the `stopAt`-th question on, as a signal arriving then would.
class StopTest : public KldctlTest {
protected:
    // A `stopAt` of 1 stops at the very first question; 1'000'000'000 stands for never. The
    // messages and the question count start anew with each call, but `output` is not emptied, so
    // two runs into the same stream leave both texts there.
    int KldctlStoppedAt(int stopAt, const std::vector<std::string>& arguments,
                        const std::string& input, std::ostream& output) {
        err.str("");
        asked = 0;
        // `stopAt` is copied because the function stays in `environment` after this call has
        // returned. An empty reason means the run goes on.
        environment.stopReason = [this, stopAt] {
            return ++asked >= stopAt ? "interrupted by SIGTERM" : "";
        };
        // The views point into the strings of `arguments`, which must stay alive and unchanged
        // until Run returns.
        std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::istringstream in(input);
        return cli::Run(views, in, output, err, &ports, SettingsFile(), environment);
    }
    // The chain is left latched: the last write raised LOAD/CS.
    void ExpectLatched() {
        // back() on an empty list is undefined, so this has to end the check rather than only note
        // a failure.
        ASSERT_FALSE(port.Events().empty());
        EXPECT_NE(port.Events().back().value & wire::kLoadCs, 0) << "a torn frame";
    }

    int asked = 0;
};

TEST_F(StopTest, AStopDuringAStreamEndsTheRunAfterAWholeFrameWithReports) {
    const std::string report = InFolder("r.xml");
    EXPECT_EQ(KldctlStoppedAt(2000, {"--port", "lpt", "--junit", report, "run", "-"},
                              "write 1 digit0 3F\nread 1 digit0 == 3F\nstream 60\n"
                              "read 1 test == 00\n",
                              out),
              cli::kStatusInterrupted);
    EXPECT_EQ(StableTap(out.str()),
              "TAP version 13\n1..2\nok 1 - read 1 digit0 == 3F\n# line 3: stream 60: FRAMES\n"
              "Bail out! line 3: stream 60: interrupted by SIGTERM\n");
    EXPECT_EQ(err.str(),
              "kldctl: interrupted by SIGTERM at line 3; the frame in progress was completed.\n");
    ExpectLatched();
    // The stream's line counts the frames that went out, each of them whole.
    const std::size_t streamed = port.Events().size() - kWritesPerFrame - kReadAccesses;
    // The write and the read before the stream take 35 + 77 = 112 accesses. With 182 in all, 70
    // would be left, two whole frames; a remainder would mean a frame cut short.
    EXPECT_EQ(streamed % kWritesPerFrame, 0u);
    std::smatch frames;
    // The match keeps iterators into the searched text, so the text needs a name and has to live
    // until the number is read.
    const std::string tap = out.str();
    ASSERT_TRUE(std::regex_search(tap, frames, std::regex("stream 60: (\\d+) frames")));
    EXPECT_EQ(std::stoul(frames[1]), streamed / kWritesPerFrame);
    const std::string xml = StableJUnit(ReadFile(report));
    EXPECT_NE(xml.find("<skipped message=\"not run: the run ended early at line 3: stream 60: "
                       "interrupted by SIGTERM\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<error type=\"interrupted\" message=\"the run ended early at line 3: "
                       "stream 60: interrupted by SIGTERM\">"),
              std::string::npos)
        << xml;
}

// A sleep asks between short slices: the run does not wait out an hour to stop.
TEST_F(StopTest, AStopDuringASleepEndsItAtOnce) {
    EXPECT_EQ(
        KldctlStoppedAt(4, {"--port", "lpt", "run", "-"}, "sleep 60000\nread 1 test == 00\n", out),
        cli::kStatusInterrupted);
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..1\nBail out! line 1: sleep 60000: interrupted by SIGTERM\n");
    EXPECT_TRUE(port.Events().empty());
}

TEST_F(StopTest, AStopBeforeTheFirstFrameSendsNothing) {
    const std::string report = InFolder("r.xml");
    EXPECT_EQ(KldctlStoppedAt(1, {"--port", "lpt", "--junit", report, "run", "-"},
                              "write 1 test 01\n", out),
              cli::kStatusInterrupted);
    // No command had begun, so the bail-out names no line. The script expects nothing, yet the
    // plan is 1..1, so that the stopped run does not pass for one without tests.
    EXPECT_EQ(out.str(), "TAP version 13\n1..1\nBail out! interrupted by SIGTERM\n");
    EXPECT_NE(ReadFile(report).find("<error type=\"interrupted\""), std::string::npos);
    EXPECT_EQ(KldctlStoppedAt(1, {"--port", "lpt", "stream", "10"}, "", out),
              cli::kStatusInterrupted);
    EXPECT_EQ(err.str(),
              "kldctl: interrupted by SIGTERM during stream 10; the frame in progress "
              "was completed.\n");
    // The port is not cleared between the two runs, so this holds for both.
    EXPECT_TRUE(port.Events().empty());
}

// Takes `room` bytes, then fails as a pipe whose reader quit.
class ClosingBuffer final : public std::streambuf {
public:
    explicit ClosingBuffer(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    // The buffer has no put area, so the characters arrive here one by one and the limit is exact
    // to the byte. Returning eof is what makes the ostream fail.
    int_type overflow(int_type c) override {
        if (taken.size() >= room_) {
            return traits_type::eof();
        }
        taken += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t room_;
};

TEST_F(StopTest, AStandardOutputThatCannotBeWrittenEndsTheRunAsAStopDoes) {
    ClosingBuffer closing(48);
    std::ostream output(&closing);
    EXPECT_EQ(KldctlStoppedAt(1'000'000'000, {"--port", "lpt", "run", "-"},
                              "read 1 test == 00\nread 1 test == 00\nstream 60\n", output),
              cli::kStatusInterrupted);
    EXPECT_EQ(closing.taken, "TAP version 13\n1..2\nok 1 - read 1 test == 00\nok ");
    EXPECT_EQ(err.str(),
              "kldctl: standard output cannot be written at line 2; the frame in "
              "progress was completed.\n");
    ExpectLatched();
}

// On a terminal a long run says how far it has come, on one line it takes away at the end.
TEST_F(StopTest, ProgressOnATerminalOnlyOnceARunLastsASecond) {
    environment.terminal = true;
    EXPECT_EQ(KldctlStoppedAt(1'000'000'000, {"--port", "lpt", "stream", "2.5"}, "", out),
              cli::kStatusDone);
    const std::string shown = err.str();
    EXPECT_TRUE(std::regex_search(shown, std::regex("^\rkldctl: stream 2\\.5: \\d+ frames sent, "
                                                    "\\d s left")))
        << shown;
    // At the end the line is blanked: back to its start, spaces over the text, and back again.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r *\r$"))) << shown;
    EXPECT_EQ(out.str(), "");

    EXPECT_EQ(KldctlStoppedAt(1'000'000'000, {"--port", "lpt", "run", "-"},
                              "write 1 test 01\nstream 2.5\nsleep 200\nread 1 test == 01\n", out),
              cli::kStatusDone);
    EXPECT_TRUE(std::regex_search(
        err.str(),
        std::regex("\rkldctl: line 2 \\(command 2 of 4\\): \\d+ frames sent, \\d s left")))
        << err.str();
    // `out` holds this run alone because the stream command before it printed nothing there.
    EXPECT_EQ(StableTap(out.str()),
              "TAP version 13\n1..1\n# line 2: stream 2.5: FRAMES\nok 1 - read 1 test == 01\n");

    // 1.1 seconds is past the point where progress would show, so the silence comes from the
    // missing terminal and not from a short run.
    environment.terminal = false;
    EXPECT_EQ(KldctlStoppedAt(1'000'000'000, {"--port", "lpt", "stream", "1.1"}, "", out),
              cli::kStatusDone);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kld::testing
