#pragma once

// What the settings file's tests share: a target that records what the reader applies, the
// example file, and a folder of each test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "settings_file/settings_file.h"

namespace kld {

inline const char* Name(SettingsControl control) {
    static const char* const names[] = {"GlobalWrite", "AutoInc", "FastSlow", "Drivers", "Current",
                                        "Kld5310",     "Kld5312", "Lpt1",     "Lpt2"};
    return names[static_cast<int>(control)];
}

// Stands for the default place in a recorded target; no file holds it.
constexpr std::int32_t kDefaultPlace = 1 << 20;

// Keeps what the reader applies, in order, and builds the record it amounts to.
class RecordingTarget : public SettingsTarget {
public:
    void ApplyPosition(std::int16_t left, std::int16_t top) override {
        log.push_back("position " + std::to_string(left) + "," + std::to_string(top));
        record.left = left;
        record.top = top;
    }
    void ApplyDefaultPosition() override {
        log.push_back("default position");
        record.left = kDefaultPlace;
        record.top = kDefaultPlace;
    }
    void ApplyEnabled(SettingsControl control, bool enabled) override {
        log.push_back(std::string(Name(control)) + (enabled ? " enabled" : " disabled"));
        record[control].enabled = enabled;
    }
    bool ApplyValue(SettingsControl control, std::int16_t value) override {
        if (rejects && rejects(control, value)) {
            return false;
        }
        log.push_back(std::string(Name(control)) + " = " + std::to_string(value));
        record[control].value = value;
        return true;
    }

    std::vector<std::string> log;
    SettingsRecord record;
    std::function<bool(SettingsControl, std::int16_t)> rejects;
};

// The file a run with 3 drivers, driver 2 current and auto-increment ticked leaves.
inline SettingsRecord ExampleRecord() {
    SettingsRecord record;
    record.left = 5094;
    record.top = 0;
    record[SettingsControl::GlobalWrite] = {true, 0};
    record[SettingsControl::AutoInc] = {true, 1};
    record[SettingsControl::FastSlow] = {true, 1};
    record[SettingsControl::Drivers] = {true, 3};
    record[SettingsControl::CurrentDriver] = {true, 2};
    record[SettingsControl::Kld5310] = {true, 0};
    record[SettingsControl::Kld5312] = {true, 1};
    record[SettingsControl::Lpt1] = {true, 1};
    record[SettingsControl::Lpt2] = {true, 0};
    return record;
}

inline const std::string kExampleFile =
    "\"KLD5312 v1.0\"\r\n"
    "5094,0\r\n"
    "#TRUE#,0\r\n"
    "#TRUE#,1\r\n"
    "#TRUE#,1\r\n"
    "#TRUE#,3\r\n"
    "#TRUE#,2\r\n"
    "#TRUE#,#FALSE#\r\n"
    "#TRUE#,#TRUE#\r\n"
    "#TRUE#,#TRUE#\r\n"
    "#TRUE#,#FALSE#\r\n";

// The example file with line `line` (1 to 11) replaced, or cut off after line `line`.
inline std::string ExampleWithLine(int line, const std::string& content) {
    std::string out;
    std::size_t start = 0;
    for (int n = 1; n <= 11; ++n) {
        const std::size_t end = kExampleFile.find("\r\n", start);
        out += (n == line ? content : kExampleFile.substr(start, end - start)) + "\r\n";
        start = end + 2;
    }
    return out;
}

inline std::string ExampleUpToLine(int line) {
    std::size_t end = 0;
    for (int n = 0; n < line; ++n) {
        end = kExampleFile.find("\r\n", end) + 2;
    }
    return kExampleFile.substr(0, end);
}

// A settings file an earlier run left, longer than the one a save writes: what a save must
// replace completely.
inline const std::string kOldSettings = ExampleWithLine(2, "5094,0" + std::string(200, ' '));

// Each test works in a folder of its own.
class SettingsFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() /
            ("kld-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = dir_ / std::string(kSettingsFileName);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string ContentOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::filesystem::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string FileContent() const { return ContentOf(path_); }
    void WriteFile(const std::string& content) const { Write(path_, content); }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
    std::filesystem::path path_;
};

}  // namespace kld
