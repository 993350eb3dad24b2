#include "chain_setup/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#if defined(__unix__)
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kld {
namespace {

const char* Name(SettingsControl control) {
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
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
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
        StopCase{"PositionNotANumber", ExampleWithLine(2, "left,0"), 2, 0},
        // A place beyond 16 bits is forgiven only when both fields are numbers.
        StopCase{"WideLeftThenNoNumber", ExampleWithLine(2, "40000,top"), 2, 0},
        StopCase{"NoNumberThenWideTop", ExampleWithLine(2, "left,40000"), 2, 0},
        StopCase{"WideLeftThenTheFileEnds", "\"KLD5312 v1.0\"\r\n40000\r\n", 2, 0},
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
        StopCase{"CurrentDriverBeyondCount", ExampleWithLine(7, "#TRUE#,7"), 7, 10},
        // A line longer than the reader takes cannot be read, even where a prefix of it
        // would read as a number.
        StopCase{"OverLongPosition",
                 ExampleWithLine(2, "5094,0" + std::string(kSettingsLineLimit, '0')), 2, 0},
        StopCase{"OverLongBlanks",
                 ExampleWithLine(6, "#TRUE#,3" + std::string(kSettingsLineLimit, ' ')), 6, 7}),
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

// A place saved on a desktop wider than 16 bits of twips costs the place, not the rest of
// the settings.
TEST(SettingsRead, APlaceBeyond16BitsGoesToTheDefaultPlaceAndTheReadingGoesOn) {
    RecordingTarget example;
    ApplySettings(kExampleFile, example);
    std::vector<std::string> expected = example.log;
    expected.front() = "default position";
    for (const char* line : {"40000,0", "0,-32769", "32767.5,0", "-32768.5,0", "-40000,40000",
                             "123456789012345678901234567890,0"}) {
        RecordingTarget target;
        EXPECT_EQ(ApplySettings(ExampleWithLine(2, line), target).status,
                  SettingsReadResult::Status::Complete)
            << line;
        EXPECT_EQ(target.log, expected) << line;
    }
}

// What a save writes for a place reads back as that place across the whole 16-bit range;
// a place beyond it reads back as the default place.
TEST(SettingsRead, PlacesReadBackAsWritten) {
    struct Place {
        std::int32_t left;
        std::int32_t top;
        const char* read;
    };
    const Place places[] = {
        {-32768, -32768, "position -32768,-32768"},
        {32767, 32767, "position 32767,32767"},
        {0, 0, "position 0,0"},
        {32768, 0, "default position"},
        {0, -32769, "default position"},
        {-120, 5094, "position -120,5094"},
    };
    for (const Place& place : places) {
        SettingsRecord record = ExampleRecord();
        record.left = place.left;
        record.top = place.top;
        RecordingTarget target;
        ApplySettings(FormatSettings(record), target);
        ASSERT_FALSE(target.log.empty());
        EXPECT_EQ(target.log.front(), place.read) << FormatSettings(record);
    }
}

// The reader looks at 21 lines at most, the 21 fields each on a line of its own; nothing
// that follows them changes what it applies.
TEST(SettingsRead, WhatFollowsTheLinesTheReaderUsesChangesNothing) {
    std::string oneFieldPerLine = kExampleFile;
    for (std::size_t comma = oneFieldPerLine.find(','); comma != std::string::npos;
         comma = oneFieldPerLine.find(',', comma)) {
        oneFieldPerLine.replace(comma, 1, "\r\n");
    }
    ASSERT_EQ(std::count(oneFieldPerLine.begin(), oneFieldPerLine.end(), '\n'),
              static_cast<std::ptrdiff_t>(kSettingsLineCount));
    for (const std::string& file : {kExampleFile, oneFieldPerLine}) {
        for (const std::string& tail :
             {std::string(), std::string("\"unclosed"), std::string(3 * kSettingsReadLimit, 'x'),
              std::string(3 * kSettingsReadLimit, '\n')}) {
            RecordingTarget target;
            EXPECT_EQ(ApplySettings(file + tail, target).status,
                      SettingsReadResult::Status::Complete);
            EXPECT_EQ(target.record, ExampleRecord());
        }
    }
}

TEST(SettingsRead, ALineLongerThanTheReaderTakesSaysSo) {
    const std::string blanks(kSettingsLineLimit - std::string("5094,0").size(), ' ');
    RecordingTarget atTheLimit;
    EXPECT_EQ(ApplySettings(ExampleWithLine(2, blanks + "5094,0"), atTheLimit).status,
              SettingsReadResult::Status::Complete);
    RecordingTarget beyond;
    const SettingsReadResult result = ApplySettings(ExampleWithLine(2, blanks + " 5094,0"), beyond);
    EXPECT_EQ(result.status, SettingsReadResult::Status::Stopped);
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(result.reason, "line 2 is longer than 256 bytes");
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

TEST_F(SettingsFileOnDisk, AMissingFileIsCreatedEmptyAndNothingApplied) {
    RecordingTarget target;
    SettingsFile file(path_);
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Created);
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
    EXPECT_TRUE(target.log.empty());
    EXPECT_EQ(file.LoadMessage(), std::nullopt);
    // The next start finds it empty: nothing to apply, and nothing to complain about.
    SettingsFile next(path_);
    const SettingsLoadResult& again = next.Load(target);
    EXPECT_EQ(again.status, SettingsLoadResult::Status::Read);
    EXPECT_EQ(again.read.status, SettingsReadResult::Status::Foreign);
    EXPECT_EQ(next.LoadMessage(), std::nullopt);
}

TEST_F(SettingsFileOnDisk, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    WriteFile("old content that is much longer than the new one will be, surely");
    SettingsFile file(path_);
    RecordingTarget ignored;
    file.Load(ignored);
    EXPECT_EQ(file.Save(ExampleRecord()), std::nullopt);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(kSettingsFileName)});
    RecordingTarget target;
    EXPECT_EQ(SettingsFile(path_).Load(target).read.status, SettingsReadResult::Status::Complete);
    EXPECT_EQ(target.record, ExampleRecord());
}

TEST_F(SettingsFileOnDisk, SavingIntoAMissingFolderFails) {
    const std::filesystem::path nowhere = dir_ / "missing" / std::string(kSettingsFileName);
    const std::optional<std::string> failure = SettingsFile(nowhere).Save(ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("missing"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("No settings file was written."), std::string::npos) << *failure;
}

// A folder no one may write in, root included: a read-only file system such as /proc.
TEST(SettingsFileReadOnlyFolder, StartUpGoesOnAndTheSaveSaysWhy) {
    const std::filesystem::path folder = "/proc";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no /proc here, and no other folder that refuses even root";
    }
    const std::filesystem::path path = folder / std::string(kSettingsFileName);
    RecordingTarget target;
    SettingsFile file(path);
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Absent);
    EXPECT_EQ(file.LoadMessage(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(target.log.empty());

    const std::optional<std::string> failure = file.Save(ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("\"/proc/KLD5312.ini.tmp."), std::string::npos) << *failure;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A read that the system fails (a failing disk or network share) leaves the start-up with
// the values it had, says why, and keeps Exit from replacing the file.
TEST(SettingsFileReadError, IsReportedAsUnreadableAndAppliesNothing) {
    // Reading this file from its start fails with an I/O error on Linux.
    const std::filesystem::path failing = "/proc/self/mem";
    if (!std::filesystem::exists(failing)) {
        GTEST_SKIP() << "no file here whose reading fails";
    }
    RecordingTarget target;
    SettingsFile file(failing);
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Unreadable);
    EXPECT_NE(file.Load(target).error.find("\"/proc/self/mem\": the file cannot be read: "),
              std::string::npos);
    EXPECT_TRUE(target.log.empty());
    const std::optional<std::string> message = file.LoadMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->rfind("The saved settings cannot be read from \"/proc/self/mem\": ", 0), 0u)
        << *message;
}

#if defined(__unix__)
// The permission cases run as this user: nobody when the tests run as root, who may write
// anything, otherwise the user running them.
constexpr uid_t kNobody = 65534;

bool IsRoot() { return ::geteuid() == 0; }
uid_t UnprivilegedUser() { return IsRoot() ? kNobody : ::geteuid(); }
gid_t UnprivilegedGroup() { return IsRoot() ? kNobody : ::getegid(); }

// Runs `body` in a child process, as the unprivileged user when `unprivileged` is set, and
// returns what it returned; a child that blocks is ended by an alarm, which the answer
// then says.
std::string InChild(const std::function<std::string()>& body, bool unprivileged) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::alarm(10);
        if (unprivileged && IsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        const std::string answer = body();
        const bool sent = ::write(pipeEnds[1], answer.data(), answer.size()) ==
                          static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return "the child failed with status " + std::to_string(WEXITSTATUS(status));
    }
    return answer;
}

const char* StatusName(SettingsLoadResult::Status status) {
    switch (status) {
        case SettingsLoadResult::Status::Created:
            return "Created";
        case SettingsLoadResult::Status::Absent:
            return "Absent";
        case SettingsLoadResult::Status::Read:
            return "Read";
        case SettingsLoadResult::Status::Unreadable:
            return "Unreadable";
    }
    return "?";
}

// Load then Save, as a run does: the load's status and error, then the save's message.
std::string LoadAndSave(const std::filesystem::path& path) {
    SettingsFile file(path);
    RecordingTarget target;
    const SettingsLoadResult& load = file.Load(target);
    const std::optional<std::string> saved = file.Save(ExampleRecord());
    return std::string(StatusName(load.status)) + " | " + load.error + " | " +
           saved.value_or("saved");
}

struct Inode {
    dev_t device;
    ino_t number;
    bool operator==(const Inode&) const = default;
};

Inode InodeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return {status.st_dev, status.st_ino};
}

struct stat StatOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status;
}

// Something other than a regular file that took the file's place after the start-up: Exit
// says what it is and leaves it there.
TEST_F(SettingsFileOnDisk, AFolderInTheFilesPlaceAtExitIsLeftAsItIs) {
    SettingsFile file(path_);
    RecordingTarget target;
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Created);
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    Write(path_ / "kept", "x");
    EXPECT_EQ(file.Save(ExampleRecord()),
              "The settings were not saved: \"" + path_.string() +
                  "\" is a folder, not a regular file, so Exit leaves it as it is.\n\nMove it out "
                  "of the way for the next run's settings to be kept.");
    EXPECT_EQ(ContentOf(path_ / "kept"), "x");
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(kSettingsFileName)});
}

// Something other than a regular file in the file's place: the start-up neither blocks
// nor reads it, says so, and Exit leaves it as it is without writing into it.
struct SpecialCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::filesystem::file_type type;  // what must still stand there at the end
    const char* kind;
    friend void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsSpecialFile : public SettingsFileOnDisk,
                            public testing::WithParamInterface<SpecialCase> {};

TEST_P(SettingsSpecialFile, IsUnreadableAtOnceAndLeftAsItIs) {
    const SpecialCase& c = GetParam();
    c.make(path_);
    const std::string answer = InChild([&] { return LoadAndSave(path_); }, false);
    EXPECT_EQ(answer.rfind("Unreadable | \"" + path_.string() + "\": it is " + c.kind +
                               ", not a regular file | The settings were not saved: the settings "
                               "file could not be read at start-up",
                           0),
              0u)
        << answer;
    EXPECT_EQ(std::filesystem::symlink_status(path_).type(), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsSpecialFile,
    testing::Values(
        SpecialCase{"NamedPipe", [](const auto& path) { ::mkfifo(path.c_str(), 0666); },
                    std::filesystem::file_type::fifo, "a named pipe"},
        SpecialCase{"LinkToDevZero",
                    [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
                    std::filesystem::file_type::symlink, "a device"},
        SpecialCase{"LinkToDevUrandom",
                    [](const auto& path) { std::filesystem::create_symlink("/dev/urandom", path); },
                    std::filesystem::file_type::symlink, "a device"},
        SpecialCase{"Folder", [](const auto& path) { std::filesystem::create_directory(path); },
                    std::filesystem::file_type::directory, "a folder"}),
    [](const testing::TestParamInfo<SpecialCase>& param) { return std::string(param.param.name); });

// A file far larger than the settings costs no more memory than the settings: the child
// may not grow by more than a fraction of the file's size.
TEST_F(SettingsFileOnDisk, AHugeFileIsReadOnlyAsFarAsTheSettingsGo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    constexpr off_t kHuge = off_t{1} << 30;
    WriteFile(kExampleFile);
    ASSERT_EQ(::truncate(path_.c_str(), kHuge), 0);
    const std::string answer = InChild(
        [&] {
            rlimit limit{};
            ::getrlimit(RLIMIT_AS, &limit);
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line) && !line.starts_with("VmSize:")) {
            }
            const rlim_t used = std::stoull(line.substr(7)) * 1024;
            limit.rlim_cur = used + kHuge / 8;
            ::setrlimit(RLIMIT_AS, &limit);
            RecordingTarget target;
            SettingsFile file(path_);
            const SettingsLoadResult& load = file.Load(target);
            return std::string(StatusName(load.status)) +
                   (target.record == ExampleRecord() ? " as saved" : " but not as saved");
        },
        false);
    EXPECT_EQ(answer, "Read as saved");
#endif
}

TEST_F(SettingsFileOnDisk, AFileWithoutReadPermissionIsLeftAsItIs) {
    WriteFile(kExampleFile);
    ASSERT_EQ(::chown(path_.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write);
    const std::string answer = InChild([&] { return LoadAndSave(path_); }, true);
    EXPECT_EQ(answer.rfind("Unreadable | \"" + path_.string() +
                               "\": Permission denied | The "
                               "settings were not saved: the settings file could not be read at "
                               "start-up (\"" +
                               path_.string() +
                               "\": Permission denied), so Exit leaves it as it is.\n\nMake it a "
                               "regular file that you may read, or remove it, for the next run's "
                               "settings to be kept.",
                           0),
              0u)
        << answer;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    EXPECT_EQ(FileContent(), kExampleFile);
}

// Read-only by its permissions: Exit leaves it as it is, for root as well.
TEST_F(SettingsFileOnDisk, AReadOnlyFileIsLeftAsItIs) {
    const std::string old = ExampleWithLine(6, "#TRUE#,5");
    WriteFile(old);
    ASSERT_EQ(::chown(path_.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    const std::string readOnly = "The settings were not saved: \"" + path_.string() +
                                 "\" is read-only, so Exit leaves it as it is.";
    for (const bool unprivileged : {false, true}) {
        const std::string answer = InChild([&] { return LoadAndSave(path_); }, unprivileged);
        EXPECT_NE(answer.find("Read |  | " + readOnly), std::string::npos) << answer;
        EXPECT_EQ(FileContent(), old);
        EXPECT_EQ(StatOf(path_).st_mode & 07777, 0444u);
    }
}

// A name planted where the old save put its temporary file, pointing at a file of the
// user's: the save neither follows it nor disturbs it.
TEST_F(SettingsFileOnDisk, APlantedTemporaryNameIsNeverFollowedNorTouched) {
    const std::filesystem::path planted = dir_ / (std::string(kSettingsFileName) + ".tmp");
    const std::filesystem::path victim = dir_ / "victim";
    Write(victim, "precious");
    for (const auto& plant : std::vector<std::function<void()>>{
             [&] { std::filesystem::create_symlink(victim, planted); },
             [&] { std::filesystem::create_symlink(dir_ / "nowhere", planted); },
             [&] { std::filesystem::create_directory(planted); },
         }) {
        std::filesystem::remove_all(planted);
        std::filesystem::remove(path_);
        plant();
        const std::filesystem::file_status before = std::filesystem::symlink_status(planted);
        EXPECT_EQ(SettingsFile(path_).Save(ExampleRecord()), std::nullopt);
        EXPECT_EQ(FileContent(), kExampleFile);
        EXPECT_EQ(ContentOf(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
        EXPECT_EQ(std::filesystem::symlink_status(planted).type(), before.type());
        EXPECT_EQ(Names(),
                  (std::vector<std::string>{std::string(kSettingsFileName),
                                            std::string(kSettingsFileName) + ".tmp", "victim"}));
    }
}

// Links stay links, relative or absolute, one after the other, and the file they lead to
// is written with its permissions; nothing is left beside either name.
TEST_F(SettingsFileOnDisk, ALinkStaysALinkAndTheFileItLeadsToIsWritten) {
    std::filesystem::create_directory(dir_ / "real");
    const std::filesystem::path real = dir_ / "real" / "settings";
    Write(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, dir_ / "middle");
    std::filesystem::create_symlink("middle", path_);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(std::filesystem::read_symlink(path_), "middle");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "middle"));
    EXPECT_EQ(ContentOf(real), kExampleFile);
    EXPECT_EQ(StatOf(real).st_mode & 07777, 0640u);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{std::string(kSettingsFileName), "middle", "real"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "real"),
                            std::filesystem::directory_iterator()),
              1);
}

// A link to a file that is not there yet: the start-up does not create it empty, and
// Exit creates it with the settings, the link still a link.
TEST_F(SettingsFileOnDisk, ADanglingLinkIsFilledAtExitNotAtStartUp) {
    std::filesystem::create_directory(dir_ / "real");
    const std::filesystem::path real = dir_ / "real" / "settings";
    std::filesystem::create_symlink(real, path_);
    SettingsFile file(path_);
    RecordingTarget target;
    const SettingsLoadResult& load = file.Load(target);
    EXPECT_EQ(load.status, SettingsLoadResult::Status::Absent);
    EXPECT_NE(load.error.find("a link to a file that does not exist yet"), std::string::npos);
    EXPECT_EQ(file.LoadMessage(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(real));
    EXPECT_EQ(file.Save(ExampleRecord()), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(ContentOf(real), kExampleFile);
}

TEST_F(SettingsFileOnDisk, AHardLinkIsNotBroken) {
    const std::filesystem::path other = dir_ / "other name";
    WriteFile("old content, longer than the settings will be" + std::string(300, '.'));
    std::filesystem::create_hard_link(path_, other);
    const Inode before = InodeOf(path_);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    EXPECT_EQ(InodeOf(path_), before);
    EXPECT_EQ(std::filesystem::hard_link_count(path_), 2u);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(ContentOf(other), kExampleFile);
}

// The user may write the file but not the folder: the file is written where it is.
TEST_F(SettingsFileOnDisk, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const std::filesystem::path folder = dir_ / "locked";
    const std::filesystem::path path = folder / std::string(kSettingsFileName);
    std::filesystem::create_directory(folder);
    Write(path, "old");
    ASSERT_EQ(::chown(folder.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    ASSERT_EQ(::chown(path.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const Inode before = InodeOf(path);
    EXPECT_EQ(InChild([&] { return LoadAndSave(path); }, true), "Read |  | saved");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ContentOf(path), kExampleFile);
    EXPECT_EQ(InodeOf(path), before);
}

// Root replaces the file and gives the new one the old one's owner and permissions.
TEST_F(SettingsFileOnDisk, TheOwnerAndPermissionsStay) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    WriteFile("old");
    ASSERT_EQ(::chown(path_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    const struct stat after = StatOf(path_);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(FileContent(), kExampleFile);
}

// Another user's file the user may write: a new file could not keep its owner, so it is
// written where it is.
TEST_F(SettingsFileOnDisk, AFileOfAnotherOwnerIsWrittenInPlace) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can set up a file of another owner that this user may write";
    }
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    WriteFile("old");
    ASSERT_EQ(::chown(path_.c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0664), 0);
    const Inode before = InodeOf(path_);
    EXPECT_EQ(InChild([&] { return LoadAndSave(path_); }, true), "Read |  | saved");
    EXPECT_EQ(InodeOf(path_), before);
    EXPECT_EQ(StatOf(path_).st_uid, 0u);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(kSettingsFileName)});
}

// A link another user made in a shared folder such as /tmp could lead the save to any of
// the user's files: Exit does not follow it.
TEST_F(SettingsFileOnDisk, ALinkPlantedInASharedFolderIsNotFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    const std::filesystem::path victim = dir_ / "victim";
    Write(victim, "precious");
    ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
    std::filesystem::create_symlink(victim, path_);
    ASSERT_EQ(::lchown(path_.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(SettingsFile(path_).Save(ExampleRecord()),
              "The settings were not saved: \"" + path_.string() +
                  "\" is a link that another user made in a shared folder, so Exit leaves it as "
                  "it is.\n\nRemove the link, or start the bench in a folder of your own, for the "
                  "next run's settings to be kept.");
    EXPECT_EQ(ContentOf(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    // The user's own link in the same folder is followed.
    ASSERT_EQ(::lchown(path_.c_str(), 0, 0), 0);
    EXPECT_EQ(SettingsFile(path_).Save(ExampleRecord()), std::nullopt);
    EXPECT_EQ(ContentOf(victim), kExampleFile);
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

struct DiskFullCase {
    const char* name;
    bool hardLinked;  // written in place rather than replaced
    std::size_t room;
    friend void PrintTo(const DiskFullCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsDiskFull : public SettingsFileOnDisk,
                         public testing::WithParamInterface<DiskFullCase> {};

TEST_P(SettingsDiskFull, SaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    const DiskFullCase& c = GetParam();
    const std::string old = "short";
    WriteFile(old);
    if (c.hardLinked) {
        std::filesystem::create_hard_link(path_, dir_ / "other");
    }
    ASSERT_LT(c.room, kExampleFile.size());
    std::optional<std::string> failure;
    {
        const FileSizeLimit limit(c.room);
        ASSERT_TRUE(limit.IsSet());
        failure = SettingsFile(path_).Save(ExampleRecord());
    }
    ASSERT_TRUE(failure.has_value()) << "the save reported success";
    const std::string written = c.hardLinked ? "KLD5312.ini\": " : "KLD5312.ini.tmp.";
    EXPECT_NE(failure->find(written), std::string::npos) << *failure;
    EXPECT_NE(failure->find("File too large"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("The settings file that was there is left as it was."),
              std::string::npos)
        << *failure;
    EXPECT_EQ(FileContent(), old);
    EXPECT_EQ(Names().size(), c.hardLinked ? 2u : 1u);
}

// No room at all, room for part of the file, room for all but its last byte.
INSTANTIATE_TEST_SUITE_P(
    Room, SettingsDiskFull,
    testing::Values(DiskFullCase{"ReplacedNoRoom", false, 0},
                    DiskFullCase{"ReplacedSomeRoom", false, 40},
                    DiskFullCase{"ReplacedAllButOneByte", false, kExampleFile.size() - 1},
                    DiskFullCase{"InPlaceSomeRoom", true, 40},
                    DiskFullCase{"InPlaceAllButOneByte", true, kExampleFile.size() - 1}),
    [](const testing::TestParamInfo<DiskFullCase>& param) {
        return std::string(param.param.name);
    });

// Any way of naming the settings file is the settings file; anything else is not.
TEST_F(SettingsFileOnDisk, IsSameFileSeesThroughNamesAndLinks) {
    WriteFile(kExampleFile);
    Write(dir_ / "other", "x");
    std::filesystem::create_hard_link(path_, dir_ / "hard");
    std::filesystem::create_symlink(path_, dir_ / "link");
    std::filesystem::create_symlink(dir_ / "future", dir_ / "dangling");
    std::filesystem::create_directory(dir_ / "sub");
    struct Case {
        std::filesystem::path a;
        std::filesystem::path b;
        bool same;
    };
    const Case cases[] = {
        {path_, path_, true},
        {path_, dir_ / "sub" / ".." / std::string(kSettingsFileName), true},
        {path_, dir_ / "hard", true},
        {dir_ / "link", path_, true},
        {dir_ / "dangling", dir_ / "future", true},
        {dir_ / "sub" / "new", dir_ / "sub" / "." / "new", true},
        {path_, dir_ / "other", false},
        {dir_ / "dangling", dir_ / "other", false},
        {dir_ / "new", dir_ / "newer", false},
        {path_, dir_, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(IsSameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
    // A relative name from the working folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const bool relative = IsSameFile(std::string(kSettingsFileName), dir_ / "link");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(relative);
}
#endif

}  // namespace
}  // namespace kld
