#include "settings_file/settings_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/settings_file/settings_fixture.h"

namespace kld {
namespace {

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

// Only a first field that is the header in some letter case makes a file the bench's; the
// reason given for any other file never quotes it.
TEST(SettingsRead, OnlyTheHeaderInSomeLetterCaseMakesASettingsFile) {
    struct Case {
        std::string file;
        bool settings;
    };
    const Case cases[] = {
        {"", true},
        {kExampleFile, true},
        {ExampleWithLine(1, "\"kld5312 V1.0\""), true},
        {ExampleWithLine(1, "\"KLD5312 v1.1\""), false},
        {"root:$6$x:19000:0:99999:7:::\n", false},
        {"\"KLD5312 v1.0", false},
        {"\r\n" + kExampleFile, false},
        {std::string(kSettingsLineLimit + 1, 'x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSettingsContent(c.file), c.settings) << c.file;
        RecordingTarget target;
        const SettingsReadResult result = ApplySettings(c.file, target);
        EXPECT_EQ(result.notSettings, !c.settings) << c.file;
        if (!c.settings) {
            EXPECT_EQ(result.status, SettingsReadResult::Status::Foreign) << c.file;
            for (const char* content : {"root", "v1.1", "xxx"}) {
                EXPECT_EQ(result.reason.find(content), std::string::npos) << result.reason;
            }
        }
    }
}

// A field quoted in a reason reaches a terminal or a log: its control characters are
// escaped and a long one is cut.
TEST(SettingsRead, FieldsQuotedInAReasonAreEscapedAndCut) {
    RecordingTarget target;
    const SettingsReadResult result =
        ApplySettings(ExampleWithLine(2, "\x1B]0;PWNED\a" + std::string(200, 'x') + ",0"), target);
    EXPECT_EQ(result.status, SettingsReadResult::Status::Stopped);
    EXPECT_EQ(result.reason,
              "\"\\e]0;PWNED\\x07" + std::string(66, 'x') + "[...]\" is not a number");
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

}  // namespace
}  // namespace kld
