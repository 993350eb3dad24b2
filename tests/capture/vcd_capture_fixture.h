#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "capture/vcd_capture.h"
#include "tests/support/file_text.h"

// What the capture's tests share: a reader of the dumps it writes, a clock they set, a
// port with a probe, and a folder of their own per test.
namespace kld::testing {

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
inline Dump ReadDump(const std::string& path) {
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
inline std::vector<std::vector<std::string>> Steps(const Dump& dump) {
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

// Where two files first differ, with the lines there; empty when they are the same. Keeps
// the message of a failing comparison short for files of many kilobytes.
inline std::string FirstDifference(const std::string& file, const std::string& expected) {
    const auto [at, in] = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
    if (at == file.end() && in == expected.end()) {
        return {};
    }
    const auto LineAt = [](const std::string& text, std::size_t place) {
        const std::size_t start = text.rfind('\n', place == 0 ? 0 : place - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, text.find('\n', place) - from);
    };
    const auto place = static_cast<std::size_t>(at - file.begin());
    return "byte " + std::to_string(place) + ": \"" + LineAt(file, place) + "\" where \"" +
           LineAt(expected, place) + "\" was expected";
}

// A port whose probe follows the port's writes: DOUT shows the last CLK written, as a
// stand-in for a chain that shifts on the clock. Counts its status reads.
class ClockFollowingPort final : public PortIo, public DoutProbe {
public:
    void Write(std::uint8_t value) override { dout = (value & 1) != 0; }
    std::uint8_t Read() override {
        ++reads;
        return 0x20;
    }
    bool Dout() const override { return dout; }
    bool dout = false;
    int reads = 0;
};

// A clock for the capture that reads 0 at first (the capture's start) and then moves on
// by the next of the given gaps at every reading, by the last one once they are used up.
inline VcdCapture::Clock ClockWithGaps(std::vector<std::chrono::nanoseconds> gaps) {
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

}  // namespace kld::testing
