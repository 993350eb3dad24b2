#include "capture/vcd_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/capture/troubled_file.h"
#include "tests/support/fake_port.h"

namespace kld {
namespace {

// One value change of the file: wire name and level at a time.
struct Change {
    std::uint64_t time;
    std::string wire;
    char level;
    friend bool operator==(const Change&, const Change&) = default;
};

struct Dump {
    std::string timescale;
    std::map<std::string, std::string> wires;  // name -> "wire <width>"
    std::map<std::string, char> initial;       // name -> level at #0
    std::vector<Change> changes;               // after #0, in file order
    std::vector<std::uint64_t> times;          // every time stamp, #0 included
    std::string lastLine;
};

// Reads a dump as a viewer would, failing the test on anything malformed: definitions,
// then time stamps and one-bit value changes.
Dump ReadDump(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    Dump dump;
    std::map<std::string, std::string> names;  // identifier code -> wire name
    std::string token;
    bool definitions = true;
    while (definitions && in >> token) {
        if (token == "$timescale") {
            std::string unit;
            while (in >> unit && unit != "$end") {
                dump.timescale += dump.timescale.empty() ? unit : " " + unit;
            }
        } else if (token == "$var") {
            std::string type, width, code, name, end;
            in >> type >> width >> code >> name >> end;
            EXPECT_EQ(end, "$end") << name;
            names[code] = name;
            dump.wires[name] = type + " " + width;
        } else if (token == "$enddefinitions") {
            in >> token;
            definitions = false;
        } else if (token.starts_with("$")) {
            while (in >> token && token != "$end") {
            }
        }
    }
    EXPECT_FALSE(definitions) << "no $enddefinitions";
    std::string line;
    bool initial = false;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        dump.lastLine = line;
        if (line == "$dumpvars") {
            initial = true;
        } else if (line == "$end") {
            initial = false;
        } else if (line[0] == '#') {
            const std::uint64_t time = std::stoull(line.substr(1));
            if (!dump.times.empty()) {
                EXPECT_GT(time, dump.times.back()) << "time stamps must increase";
            }
            dump.times.push_back(time);
        } else {
            const char level = line[0];
            EXPECT_NE(std::string("01xz").find(level), std::string::npos) << line;
            const auto wire = names.find(line.substr(1));
            EXPECT_NE(wire, names.end()) << "unknown identifier in " << line;
            if (wire == names.end()) {
                continue;
            }
            EXPECT_FALSE(dump.times.empty()) << "a change before the first time stamp";
            if (initial) {
                dump.initial[wire->second] = level;
            } else if (!dump.times.empty()) {
                dump.changes.push_back({dump.times.back(), wire->second, level});
            }
        }
    }
    return dump;
}

// The changes without their times, grouped per time stamp in file order.
std::vector<std::vector<std::string>> Steps(const Dump& dump) {
    std::vector<std::vector<std::string>> steps;
    std::uint64_t time = 0;
    for (const Change& change : dump.changes) {
        if (steps.empty() || change.time != time) {
            steps.emplace_back();
            time = change.time;
        }
        steps.back().push_back(change.wire + "=" + change.level);
    }
    return steps;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port whose probe follows the port's writes: DOUT shows the last CLK written, as a
// stand-in for a chain that shifts on the clock.
class ClockFollowingPort final : public PortIo, public DoutProbe {
public:
    void Write(std::uint8_t value) override { dout = (value & 1) != 0; }
    std::uint8_t Read() override { return 0x20; }
    bool Dout() const override { return dout; }
    bool dout = false;
};

// A clock for the capture that reads 0 at first (the capture's start) and then moves on
// by the next of the given gaps at every reading, by the last one once they are used up.
VcdCapture::Clock ClockWithGaps(std::vector<std::chrono::nanoseconds> gaps) {
    return [gaps = std::move(gaps), now = std::chrono::nanoseconds{},
            reading = std::size_t{0}]() mutable {
        if (reading > 0) {
            now += gaps[std::min(reading, gaps.size()) - 1];
        }
        ++reading;
        return now;
    };
}

// Each test writes in a folder of its own, apart from other runs of the same tests.
class VcdCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("kld_capture_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "capture.vcd").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(VcdCaptureTest, HeaderDeclaresTheFourLinesAtOneMicrosecond) {
    testing::FakePort inner;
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
    ASSERT_FALSE(dump.times.empty());
    EXPECT_EQ(dump.times.front(), 0u);
}

TEST_F(VcdCaptureTest, WithoutProbeRecordsLineChangesAndDoutFromStatusReads) {
    testing::FakePort inner;
    inner.statuses = {0x20, 0xDF, 0x20};
    {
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
    const std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0", "DIN=1"}, {"CLK=1"}, {"DOUT=1"}, {"CLK=0", "DIN=0"}, {"DOUT=0"}, {"DOUT=1"},
        {"LOAD_CS=1"},
    };
    EXPECT_EQ(Steps(ReadDump(path_)), expected);
    // Every access reached the inner port, in order.
    ASSERT_EQ(inner.seen.size(), 9u);
    EXPECT_EQ(inner.seen[3], (PortEvent{PortEvent::Kind::Read, 0x20}));
}

TEST_F(VcdCaptureTest, WithProbeDoutFollowsTheChainAfterEachWriteNotTheReads) {
    ClockFollowingPort inner;
    inner.dout = true;
    {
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
    EXPECT_EQ(Steps(dump), expected);
}

// Real gaps between accesses, and the time stamps they must give (after #0): one per
// access, CLK toggling at each, then the one Close adds.
struct TimeBaseCase {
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
        for (std::size_t access = 0; access + 1 < test.gaps.size(); ++access) {
            capture.Write(access % 2 == 0 ? 1 : 0);
        }
    }
    std::vector<std::uint64_t> expected = {0};
    expected.insert(expected.end(), test.times.begin(), test.times.end());
    EXPECT_EQ(ReadDump(path_).times, expected);
}

using namespace std::chrono_literals;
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
    EXPECT_EQ(ReadDump(path_).times, (std::vector<std::uint64_t>{0, 1000, 3000, 5000, 6000}));
}

TEST_F(VcdCaptureTest, AccessesFasterThanTheClockStillGetTimesOfTheirOwn) {
    testing::FakePort inner;
    constexpr int kWrites = 2000;
    {
        VcdCapture capture(inner, path_);
        for (int i = 0; i < kWrites; ++i) {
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
    EXPECT_TRUE(capture.Close());
    EXPECT_EQ(FileText(path_), closed);
    EXPECT_EQ(inner.seen.size(), 2u) << "the port is still driven after Close";
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(capture.Problem());
}

TEST_F(VcdCaptureTest, RefusedAccessIsPassedOnAndNotRecorded) {
    testing::FakePort inner;
    {
        VcdCapture capture(inner, path_);
        inner.refuse = true;
        EXPECT_THROW(capture.Write(5), PortError);
        EXPECT_THROW(capture.Read(), PortError);
    }
    EXPECT_TRUE(ReadDump(path_).changes.empty());
}

TEST_F(VcdCaptureTest, UncreatableFileIsNamedWithTheReasonAndTheFix) {
    testing::FakePort inner;
    const std::string path = (folder_ / "no_such_folder" / "cap.vcd").string();
    try {
        VcdCapture capture(inner, path);
        FAIL() << "no error for " << path;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
        EXPECT_NE(message.find("Give --capture a file in a folder"), std::string::npos) << message;
    }
}

struct LimitText {
    const char* text;
    std::optional<std::uint64_t> bytes;
};

class CaptureLimitParse : public ::testing::TestWithParam<LimitText> {};

TEST_P(CaptureLimitParse, TakesBytesWithABinaryUnitAndNothingElse) {
    EXPECT_EQ(ParseCaptureLimit(GetParam().text), GetParam().bytes)
        << '"' << GetParam().text << '"';
}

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
constexpr std::size_t kStreamWrites = 2 * kStreamBits + kStreamBits / kStreamFrameBits;
// The most a frame of the stream takes in the file, with its time stamps.
constexpr std::size_t kStreamFrameBytes = 512;

// Writes a stream of 16-bit frames, each latched by LOAD/CS rising, with a fixed step per
// access, so that two captures of it are the same byte for byte up to where one of them
// stops.
bool CaptureStream(testing::FakePort& inner, const std::string& path, std::uint64_t limit,
                   int& told, std::string& message) {
    VcdCapture capture(inner, path, nullptr, limit, ClockWithGaps({1us}));
    capture.SetProblemListener([&](const std::string& text) {
        ++told;
        message = text;
    });
    for (int bit = 0; bit < kStreamBits; ++bit) {
        const bool one = bit % 3 == 0;
        capture.Write(one ? 4 : 0);
        capture.Write(one ? 5 : 1);
        if (bit % kStreamFrameBits == kStreamFrameBits - 1) {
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
    ASSERT_GT(std::filesystem::file_size(whole), limit);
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
    EXPECT_GT(text.size() + kStreamFrameBytes, limit) << "the file stops short of its limit";
    EXPECT_EQ(text, FileText(whole).substr(0, text.size())) << "the start of the whole capture";
    const Dump dump = ReadDump(path_);
    EXPECT_EQ(dump.lastLine[0], '#') << "the file ends at a time";
    EXPECT_FALSE(dump.changes.empty());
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

    EXPECT_TRUE(CaptureStream(inner, path_, size, told, message)) << message;
    EXPECT_EQ(FileText(path_), FileText(whole));
    EXPECT_FALSE(CaptureStream(inner, path_, size - 1, told, message));
    EXPECT_EQ(told, 1);
    EXPECT_NE(message.find(std::to_string(size - 1) + " bytes"), std::string::npos) << message;
}

// The file fails under the capture: the accesses go on, the problem is told once with
// the file, the reason and the fix, and no SIGPIPE ends the program.
class VcdCaptureTrouble : public VcdCaptureTest,
                          public ::testing::WithParamInterface<testing::Trouble> {};

TEST_P(VcdCaptureTrouble, AccessesGoOnAndTheProblemIsToldOnce) {
    testing::TroubledFile file(GetParam(), folder_);
    if (!file.SetupProblem().empty()) {
        GTEST_SKIP() << file.SetupProblem();
    }
    testing::FakePort inner;
    VcdCapture capture(inner, file.Path(), nullptr, file.Limit());
    file.Opened();
    std::vector<std::string> told;
    capture.SetProblemListener([&](const std::string& message) { told.push_back(message); });
    constexpr int kWrites = 100000;  // several blocks
    for (int write = 0; write < kWrites; ++write) {
        ASSERT_NO_THROW(capture.Write(static_cast<std::uint8_t>(write % 8)));
        ASSERT_NO_THROW(capture.Read());
    }
    EXPECT_FALSE(capture.Close());
    EXPECT_EQ(inner.seen.size(), 2u * kWrites) << "every access reached the port";
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(capture.Problem());
    EXPECT_EQ(*capture.Problem(), told.front());
    EXPECT_NE(told.front().find(file.Path()), std::string::npos) << told.front();
    for (const std::string& word : file.MessageWords()) {
        EXPECT_NE(told.front().find(word), std::string::npos) << told.front();
    }
    // A listener that comes after the problem hears it at once, and only once.
    int late = 0;
    capture.SetProblemListener([&](const std::string&) { ++late; });
    EXPECT_FALSE(capture.Close());
    EXPECT_EQ(late, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, VcdCaptureTrouble,
                         ::testing::Values(testing::Trouble::FullDisk, testing::Trouble::BrokenPipe,
                                           testing::Trouble::LimitReached),
                         ::testing::PrintToStringParamName());

// Whether this thread blocks SIGPIPE, and whether one waits for it.
struct SigpipeState {
    bool blocked;
    bool pending;
    friend bool operator==(const SigpipeState&, const SigpipeState&) = default;
};

SigpipeState SigpipeNow() {
    sigset_t blocked;
    sigset_t pending;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigpending(&pending);
    return {sigismember(&blocked, SIGPIPE) == 1, sigismember(&pending, SIGPIPE) == 1};
}

// Records one write into a pipe whose reader quit; returns the capture's problem.
std::string CaptureIntoBrokenPipe(const std::filesystem::path& folder) {
    testing::TroubledFile file(testing::Trouble::BrokenPipe, folder);
    if (!file.SetupProblem().empty()) {
        ADD_FAILURE() << file.SetupProblem();
        return {};
    }
    testing::FakePort inner;
    VcdCapture capture(inner, file.Path());
    file.Opened();
    capture.Write(5);
    EXPECT_FALSE(capture.Close());
    return capture.Problem().value_or("");
}

TEST_F(VcdCaptureTest, BrokenPipeLeavesTheSignalMaskAndNoSigpipeBehind) {
    const std::string problem = CaptureIntoBrokenPipe(folder_);
    EXPECT_NE(problem.find(std::strerror(EPIPE)), std::string::npos) << problem;
    EXPECT_EQ(SigpipeNow(), (SigpipeState{false, false}));
}

TEST_F(VcdCaptureTest, SigpipePendingBeforeTheCaptureStaysPendingForTheProgram) {
    sigset_t pipe;
    sigset_t old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    raise(SIGPIPE);  // the program's own, waiting while it blocks the signal

    const std::string problem = CaptureIntoBrokenPipe(folder_);
    EXPECT_NE(problem.find(std::strerror(EPIPE)), std::string::npos) << problem;
    EXPECT_EQ(SigpipeNow(), (SigpipeState{true, true}));
    const timespec now{};
    EXPECT_EQ(sigtimedwait(&pipe, nullptr, &now), SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace
}  // namespace kld
