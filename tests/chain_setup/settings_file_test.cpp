#include "chain_setup/settings_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kld {
namespace {

const char* Name(SettingsControl control) {
    static const char* const names[] = {"GlobalWrite", "AutoInc", "FastSlow", "Drivers", "Current",
                                        "Kld5310",     "Kld5312", "Lpt1",     "Lpt2"};
    return names[static_cast<int>(control)];
}

// Keeps what the reader applies, in order, and builds the record it amounts to.
class RecordingTarget : public SettingsTarget {
public:
    void ApplyPosition(std::int16_t left, std::int16_t top) override {
        log.push_back("position " + std::to_string(left) + "," + std::to_string(top));
        record.left = left;
        record.top = top;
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
SettingsRecord ExampleRecord() {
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

const std::string kExampleFile =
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
std::string ExampleWithLine(int line, const std::string& content) {
    std::string out;
    std::size_t start = 0;
    for (int n = 1; n <= 11; ++n) {
        const std::size_t end = kExampleFile.find("\r\n", start);
        out += (n == line ? content : kExampleFile.substr(start, end - start)) + "\r\n";
        start = end + 2;
    }
    return out;
}

std::string ExampleUpToLine(int line) {
    std::size_t end = 0;
    for (int n = 0; n < line; ++n) {
        end = kExampleFile.find("\r\n", end) + 2;
    }
    return kExampleFile.substr(0, end);
}

TEST(SettingsFormat, WritesTheExampleFileByteForByte) {
    EXPECT_EQ(FormatSettings(ExampleRecord()), kExampleFile);
}

TEST(SettingsFormat, NegativeAndDisabledValuesAreWrittenPlain) {
    SettingsRecord record = ExampleRecord();
    record.left = -120;
    record.top = 32767;
    record[SettingsControl::CurrentDriver] = {false, 1};
    record[SettingsControl::Lpt2] = {false, 1};
    const std::string text = FormatSettings(record);
    EXPECT_NE(text.find("\r\n-120,32767\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n#FALSE#,1\r\n#TRUE#,#FALSE#"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\n#FALSE#,#TRUE#\r\n")) << text;
}

TEST(SettingsRead, TheExampleFileAppliesEveryLineInOrder) {
    RecordingTarget target;
    const SettingsReadResult result = ApplySettings(kExampleFile, target);
    EXPECT_EQ(result.status, SettingsReadResult::Status::Complete);
    const std::vector<std::string> expected = {
        "position 5094,0", "GlobalWrite enabled", "GlobalWrite = 0", "AutoInc enabled",
        "AutoInc = 1",     "FastSlow enabled",    "FastSlow = 1",    "Drivers enabled",
        "Drivers = 3",     "Current enabled",     "Current = 2",     "Kld5310 enabled",
        "Kld5310 = 0",     "Kld5312 enabled",     "Kld5312 = 1",     "Lpt1 enabled",
        "Lpt1 = 1",        "Lpt2 enabled",        "Lpt2 = 0",
    };
    EXPECT_EQ(target.log, expected);
}

TEST(SettingsRead, WhatIsWrittenReadsBackTheSame) {
    SettingsRecord edges = ExampleRecord();
    edges.left = -32768;
    edges.top = 32767;
    edges[SettingsControl::GlobalWrite] = {false, 1};
    edges[SettingsControl::Drivers] = {true, 16};
    edges[SettingsControl::CurrentDriver] = {false, 16};
    edges[SettingsControl::Kld5310] = {true, 1};
    edges[SettingsControl::Kld5312] = {true, 0};
    edges[SettingsControl::Lpt1] = {true, 0};
    edges[SettingsControl::Lpt2] = {true, 1};
    for (const SettingsRecord& record : {ExampleRecord(), edges}) {
        RecordingTarget target;
        EXPECT_EQ(ApplySettings(FormatSettings(record), target).status,
                  SettingsReadResult::Status::Complete);
        EXPECT_EQ(target.record, record) << FormatSettings(record);
    }
}

// A file that is not ours applies nothing at all.
TEST(SettingsRead, AnotherHeaderAppliesNothing) {
    const std::vector<std::string> files = {
        "",                                                  // empty file
        ExampleWithLine(1, "\"kld5312 v1.0\""),              // letter case differs
        ExampleWithLine(1, "\"KLD5312 v1.1\""),              // another version
        ExampleWithLine(1, "\"KLD5312 v1.0 \""),             // a blank too many
        "\"KLD5312 v1.0",                                    // the quotation is never closed
        ExampleWithLine(1, "\"KLD5312 v1.0") + "garbage\"",  // closed lines later: another text
    };
    for (const std::string& file : files) {
        RecordingTarget target;
        EXPECT_EQ(ApplySettings(file, target).status, SettingsReadResult::Status::Foreign) << file;
        EXPECT_TRUE(target.log.empty()) << file;
    }
}

struct StopCase {
    const char* name;
    std::string file;
    int stopLine;
    std::size_t appliedCount;  // entries of the log applied before the stop
};

class SettingsStop : public testing::TestWithParam<StopCase> {};

// The reading stops at the first error and keeps what it applied before it.
TEST_P(SettingsStop, StopsAtTheFirstErrorKeepingWhatWasApplied) {
    const StopCase& c = GetParam();
    RecordingTarget target;
    target.rejects = [](SettingsControl control, std::int16_t value) {
        return control == SettingsControl::CurrentDriver && value > 5;
    };
    const SettingsReadResult result = ApplySettings(c.file, target);
    EXPECT_EQ(result.status, SettingsReadResult::Status::Stopped);
    EXPECT_EQ(result.line, c.stopLine) << result.reason;
    RecordingTarget complete;
    ApplySettings(kExampleFile, complete);
    ASSERT_LE(c.appliedCount, complete.log.size());
    const std::vector<std::string> expected(complete.log.begin(),
                                            complete.log.begin() + c.appliedCount);
    EXPECT_EQ(target.log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStop,
    testing::Values(
        // A position that does not fit 16 bits restores nothing at all.
        StopCase{"LeftEdgeBeyond16Bits", ExampleWithLine(2, "40000,0"), 2, 0},
        StopCase{"TopEdgeBelow16Bits", ExampleWithLine(2, "0,-32769"), 2, 0},
        StopCase{"HalfRoundsOutOfRange", ExampleWithLine(2, "32767.5,0"), 2, 0},
        StopCase{"PositionNotANumber", ExampleWithLine(2, "left,0"), 2, 0},
        StopCase{"PositionWithExponent", ExampleWithLine(2, "5e3,0"), 2, 0},
        StopCase{"EmptyPositionField", ExampleWithLine(2, ",0"), 2, 0},
        StopCase{"OnlyTheHeader", ExampleUpToLine(1), 2, 0},
        // The position and lines 3 to 5 are applied, then the file ends.
        StopCase{"EndsAfterLine5", ExampleUpToLine(5), 6, 7},
        StopCase{"EndsInsideLine6", ExampleUpToLine(5) + "#TRUE#", 6, 7},
        // Only #TRUE# and #FALSE# are Boolean fields.
        StopCase{"BooleanInOtherCase", ExampleWithLine(3, "#True#,0"), 3, 1},
        StopCase{"BooleanAsNumber", ExampleWithLine(3, "1,0"), 3, 1},
        StopCase{"QuotedBoolean", ExampleWithLine(8, "\"#TRUE#\",#FALSE#"), 8, 11},
        StopCase{"NumberWhereBooleanBelongs", ExampleWithLine(9, "#TRUE#,1"), 9, 13},
        StopCase{"BooleanWhereNumberBelongs", ExampleWithLine(6, "#TRUE#,#TRUE#"), 6, 7},
        // Both fields are read before the line is applied; a value the control refuses
        // leaves the line's enabled state applied and nothing after it.
        StopCase{"CurrentDriverBeyondCount", ExampleWithLine(7, "#TRUE#,7"), 7, 10}),
    [](const testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

struct PositionCase {
    const char* line;
    std::int16_t left;
    std::int16_t top;
};

TEST(SettingsRead, PositionsRoundToTheNearestWholeTwip) {
    const PositionCase cases[] = {
        {"5094.5,0", 5095, 0}, {"5094.4,0.5", 5094, 1},           {"-120.5,-0.4", -121, 0},
        {" 15 , 30 ", 15, 30}, {"32767.4,-32768", 32767, -32768},
    };
    for (const PositionCase& c : cases) {
        RecordingTarget target;
        ApplySettings(ExampleWithLine(2, c.line), target);
        ASSERT_FALSE(target.log.empty()) << c.line;
        EXPECT_EQ(target.log.front(),
                  "position " + std::to_string(c.left) + "," + std::to_string(c.top))
            << c.line;
    }
}

// A line end separates two fields just as a comma does; either kind of line end serves.
TEST(SettingsRead, FieldsFollowEachOtherAcrossLineEnds) {
    const std::string file =
        "\"KLD5312 v1.0\"\n5094\n0\n#TRUE#,0\r#TRUE#,1\r\n#TRUE#\r\n1,#TRUE#,3,#TRUE#,2\r\n"
        "#TRUE#,#FALSE#,#TRUE#,#TRUE#\n#TRUE#,#TRUE#,#TRUE#,#FALSE#";
    RecordingTarget target;
    EXPECT_EQ(ApplySettings(file, target).status, SettingsReadResult::Status::Complete);
    EXPECT_EQ(target.record, ExampleRecord());
}

// Each test works in a folder of its own.
class SettingsFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() /
            ("kld-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = dir_ / std::string(kSettingsFileName);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string FileContent() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::string& content) const {
        std::ofstream(path_, std::ios::binary) << content;
    }

    std::filesystem::path dir_;
    std::filesystem::path path_;
};

TEST_F(SettingsFileOnDisk, AMissingFileIsCreatedEmptyAndNothingApplied) {
    RecordingTarget target;
    const SettingsLoadResult result = LoadSettingsFile(path_, target);
    EXPECT_EQ(result.status, SettingsLoadResult::Status::Created);
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
    EXPECT_TRUE(target.log.empty());
    // The next start finds it empty: nothing to apply, and nothing to complain about.
    const SettingsLoadResult again = LoadSettingsFile(path_, target);
    EXPECT_EQ(again.status, SettingsLoadResult::Status::Read);
    EXPECT_EQ(again.read.status, SettingsReadResult::Status::Foreign);
}

TEST_F(SettingsFileOnDisk, AFolderInThePlaceOfTheFileIsUnreadable) {
    std::filesystem::create_directory(path_);
    RecordingTarget target;
    const SettingsLoadResult result = LoadSettingsFile(path_, target);
    EXPECT_EQ(result.status, SettingsLoadResult::Status::Unreadable);
    EXPECT_NE(result.error.find(path_.string()), std::string::npos) << result.error;
    EXPECT_TRUE(target.log.empty());
}

TEST_F(SettingsFileOnDisk, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    WriteFile("old content that is much longer than the new one will be, surely");
    EXPECT_EQ(SaveSettingsFile(path_, ExampleRecord()), std::nullopt);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);
    RecordingTarget target;
    EXPECT_EQ(LoadSettingsFile(path_, target).read.status, SettingsReadResult::Status::Complete);
    EXPECT_EQ(target.record, ExampleRecord());
}

// Something standing where the temporary file goes stops the save even for root; the file
// that was there must survive, and the reason must name the place.
TEST_F(SettingsFileOnDisk, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    WriteFile(kExampleFile);
    std::filesystem::create_directory(dir_ / (std::string(kSettingsFileName) + ".tmp"));
    SettingsRecord changed = ExampleRecord();
    changed[SettingsControl::Drivers].value = 9;
    const std::optional<std::string> failure = SaveSettingsFile(path_, changed);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("KLD5312.ini.tmp"), std::string::npos) << *failure;
    EXPECT_EQ(FileContent(), kExampleFile);
}

TEST_F(SettingsFileOnDisk, SavingIntoAMissingFolderFails) {
    const std::filesystem::path nowhere = dir_ / "missing" / std::string(kSettingsFileName);
    const std::optional<std::string> failure = SaveSettingsFile(nowhere, ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("missing"), std::string::npos) << *failure;
}

// Nothing but the settings file itself is in the folder: a failed save leaves no temporary
// file behind.
bool OnlyTheSettingsFileIsIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names == std::vector<std::string>{std::string(kSettingsFileName)};
}

// A folder in the file's own place: the save says so and the folder stays as it was.
TEST_F(SettingsFileOnDisk, AFolderInThePlaceOfTheFileStopsTheSave) {
    std::filesystem::create_directory(path_);
    std::ofstream(path_ / "kept") << "x";
    const std::optional<std::string> failure = SaveSettingsFile(path_, ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("\"" + path_.string() + "\""), std::string::npos) << *failure;
    EXPECT_TRUE(std::filesystem::exists(path_ / "kept"));
    EXPECT_TRUE(OnlyTheSettingsFileIsIn(dir_));
}

// A folder no one may write in, root included: a read-only file system such as /proc.
TEST(SettingsFileReadOnlyFolder, StartUpGoesOnAndTheSaveSaysWhy) {
    const std::filesystem::path folder = "/proc";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no /proc here, and no other folder that refuses even root";
    }
    const std::filesystem::path path = folder / std::string(kSettingsFileName);
    RecordingTarget target;
    const SettingsLoadResult load = LoadSettingsFile(path, target);
    EXPECT_EQ(load.status, SettingsLoadResult::Status::Created);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(target.log.empty());

    const std::optional<std::string> failure = SaveSettingsFile(path, ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("/proc/KLD5312.ini.tmp\": "), std::string::npos) << *failure;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A read that the system fails halfway (a failing disk or network share) leaves the
// start-up with the values it had, and says why.
TEST(SettingsFileReadError, IsReportedAsUnreadableAndAppliesNothing) {
    // Reading this file from its start fails with an I/O error on Linux.
    const std::filesystem::path failing = "/proc/self/mem";
    if (!std::filesystem::exists(failing)) {
        GTEST_SKIP() << "no file here whose reading fails";
    }
    RecordingTarget target;
    const SettingsLoadResult result = LoadSettingsFile(failing, target);
    EXPECT_EQ(result.status, SettingsLoadResult::Status::Unreadable);
    EXPECT_NE(result.error.find("\"/proc/self/mem\": the file cannot be read to its end: "),
              std::string::npos)
        << result.error;
    EXPECT_TRUE(target.log.empty());
}

#if defined(__unix__)
TEST_F(SettingsFileOnDisk, AFileWithoutReadPermissionIsUnreadable) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file whatever its permissions say";
    }
    WriteFile(kExampleFile);
    std::filesystem::permissions(path_, std::filesystem::perms::none);
    RecordingTarget target;
    const SettingsLoadResult result = LoadSettingsFile(path_, target);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    EXPECT_EQ(result.status, SettingsLoadResult::Status::Unreadable);
    EXPECT_NE(result.error.find(path_.string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
    EXPECT_TRUE(target.log.empty());
}

// Lets this process write files only up to `bytes` long, as a disk that fills up in the
// middle of a save would; the write that reaches the limit fails instead of killing the
// process. Everything is restored when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return set_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
    bool set_ = false;
};

class SettingsDiskFull : public SettingsFileOnDisk,
                         public testing::WithParamInterface<std::size_t> {};

TEST_P(SettingsDiskFull, SaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    WriteFile(kExampleFile);
    SettingsRecord changed = ExampleRecord();
    changed[SettingsControl::Drivers].value = 12;
    const std::size_t room = GetParam();
    ASSERT_LT(room, FormatSettings(changed).size());
    std::optional<std::string> failure;
    {
        const FileSizeLimit limit(room);
        ASSERT_TRUE(limit.IsSet());
        failure = SaveSettingsFile(path_, changed);
    }
    ASSERT_TRUE(failure.has_value()) << "the save reported success";
    EXPECT_NE(failure->find("KLD5312.ini.tmp\": "), std::string::npos) << *failure;
    EXPECT_NE(failure->find("File too large"), std::string::npos) << *failure;
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_TRUE(OnlyTheSettingsFileIsIn(dir_));
}

// No room at all, room for part of the file, room for all but its last byte.
INSTANTIATE_TEST_SUITE_P(Room, SettingsDiskFull,
                         testing::Values(0, 40, FormatSettings(ExampleRecord()).size() - 1));
#endif

}  // namespace
}  // namespace kld
