#include "ports/vcd_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ports/fake_port.h"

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
    void Write(std::uint16_t, std::uint8_t value) override { dout = (value & 1) != 0; }
    std::uint8_t Read(std::uint16_t) override { return 0x20; }
    bool Dout() const override { return dout; }
    bool dout = false;
};

class VcdCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = (std::filesystem::temp_directory_path() /
                 (std::string("kld_capture_") + test->name() + ".vcd"))
                    .string();
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::string path_;
};

TEST_F(VcdCaptureTest, HeaderDeclaresTheFourLinesAtOneNanosecond) {
    testing::FakePort inner;
    VcdCapture(inner, path_).Close();

    const Dump dump = ReadDump(path_);
    EXPECT_EQ(dump.timescale, "1 ns");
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
        capture.Write(888, 2);  // idle already: nothing changes
        capture.Write(888, 4);
        capture.Write(888, 5);
        EXPECT_EQ(capture.Read(889), 0x20);
        capture.Write(888, 0);
        EXPECT_EQ(capture.Read(889), 0xDF);  // every bit but DOUT
        EXPECT_EQ(capture.Read(889), 0x20);
        capture.Write(888, 2);
        capture.Write(888, 2);
    }
    const std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0", "DIN=1"}, {"CLK=1"}, {"DOUT=1"}, {"CLK=0", "DIN=0"}, {"DOUT=0"}, {"DOUT=1"},
        {"LOAD_CS=1"},
    };
    EXPECT_EQ(Steps(ReadDump(path_)), expected);
    // Every access reached the inner port, in order.
    ASSERT_EQ(inner.seen.size(), 9u);
    EXPECT_EQ(inner.seen[3], (PortEvent{PortEvent::Kind::Read, 889, 0x20}));
}

TEST_F(VcdCaptureTest, WithProbeDoutFollowsTheChainAfterEachWriteNotTheReads) {
    ClockFollowingPort inner;
    inner.dout = true;
    {
        VcdCapture capture(inner, path_, &inner);
        capture.Write(888, 0);  // LOAD_CS falls; DOUT follows CLK low
        capture.Write(888, 1);
        capture.Read(889);  // reads 0x20 but DOUT is the probe's
        capture.Write(888, 2);
    }
    const Dump dump = ReadDump(path_);
    EXPECT_EQ(dump.initial.at("DOUT"), '1');
    const std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0", "DOUT=0"}, {"CLK=1", "DOUT=1"}, {"CLK=0", "LOAD_CS=1", "DOUT=0"}};
    EXPECT_EQ(Steps(dump), expected);
}

// The clock reads the capture's start, then one time per recorded access, then Close.
TEST_F(VcdCaptureTest, TimesAreNanosecondsSinceTheStartAndEachAccessHasItsOwn) {
    using std::chrono::nanoseconds;
    const std::vector<nanoseconds> readings = {
        nanoseconds(5000),                                        // start
        nanoseconds(5000), nanoseconds(5000),                     // two accesses still at the start
        nanoseconds(5400), nanoseconds(5400), nanoseconds(5401),  // two in the same ns
        nanoseconds(9000),                                        // Close
    };
    std::size_t read = 0;
    testing::FakePort inner;
    {
        VcdCapture capture(inner, path_, nullptr, [&] { return readings.at(read++); });
        for (const std::uint8_t value : {0, 1, 0, 1, 0}) {
            capture.Write(888, value);
        }
    }
    EXPECT_EQ(ReadDump(path_).times, (std::vector<std::uint64_t>{0, 1, 2, 400, 401, 402, 4000}));
    EXPECT_EQ(read, readings.size());
}

TEST_F(VcdCaptureTest, AccessesFasterThanTheClockStillGetTimesOfTheirOwn) {
    testing::FakePort inner;
    constexpr int kWrites = 2000;
    {
        VcdCapture capture(inner, path_);
        for (int i = 0; i < kWrites; ++i) {
            capture.Write(888, static_cast<std::uint8_t>(i % 2 == 0 ? 3 : 2));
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
            capture.Write(888, one ? 4 : 0);
            capture.Write(888, one ? 5 : 1);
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
    capture.Write(888, 5);
    capture.Close();
    const std::string closed = FileText(path_);
    const Dump dump = ReadDump(path_);
    EXPECT_EQ(Steps(dump),
              (std::vector<std::vector<std::string>>{{"CLK=1", "LOAD_CS=0", "DIN=1"}}));
    ASSERT_EQ(dump.times.size(), 3u);  // #0, the write, the close
    EXPECT_GT(dump.times[2], dump.times[1]);

    capture.Write(888, 0);
    capture.Close();
    EXPECT_EQ(FileText(path_), closed);
    EXPECT_EQ(inner.seen.size(), 2u) << "the port is still driven after Close";
}

TEST_F(VcdCaptureTest, RefusedAccessIsPassedOnAndNotRecorded) {
    testing::FakePort inner;
    {
        VcdCapture capture(inner, path_);
        inner.refuse = true;
        EXPECT_THROW(capture.Write(888, 5), PortError);
        EXPECT_THROW(capture.Read(889), PortError);
    }
    EXPECT_TRUE(ReadDump(path_).changes.empty());
}

TEST_F(VcdCaptureTest, UncreatableFileIsNamedWithTheReason) {
    testing::FakePort inner;
    const std::string path =
        (std::filesystem::temp_directory_path() / "kld_no_such_folder" / "cap.vcd").string();
    try {
        VcdCapture capture(inner, path);
        FAIL() << "no error for " << path;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
    }
}

TEST_F(VcdCaptureTest, FullDiskIsReportedByClose) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full to fail a write";
    }
    testing::FakePort inner;
    VcdCapture capture(inner, "/dev/full");
    capture.Write(888, 5);
    try {
        capture.Close();
        FAIL() << "a capture that could not be written was reported as closed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find(std::strerror(ENOSPC)), std::string::npos);
    }
    EXPECT_NO_THROW(capture.Close());
}

}  // namespace
}  // namespace kld
