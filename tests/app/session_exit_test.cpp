// The ways the bench ends, and what each keeps: the settings file and a capture made whole.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/session_run.h"

namespace kld::testing {
namespace {

namespace fs = std::filesystem;

class SessionExit : public SessionTest {};

// A way the user or the system ends the bench, done from inside the child.
struct Ending {
    const char* name;
    std::function<void(FormMain&)> end;
    friend void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }
};

Ending Signal(int signal) {
    return {sigabbrev_np(signal), [signal](FormMain&) { ::raise(signal); }};
}

class SessionEndDuringAPacedWrite : public SessionTest,
                                    public ::testing::WithParamInterface<Ending> {};

// Esc, Exit or a signal to end (kill, Ctrl+C, the terminal closing) while a paced write to
// 16 drivers is on its way is handled once the write has returned: the write reaches the
// capture whole, then the settings are saved and the capture closed, and the status is 0.
TEST_P(SessionEndDuringAPacedWrite, LetsTheWriteFinishAndKeepsTheSettingsAndTheCapture) {
    WriteSettings(SettingsFile(16, false));
    const std::function<void(FormMain&)> end = GetParam().end;
    EXPECT_EXIT(RunBench(folder_, CaptureArguments(),
                         {{300,
                           [end](FormMain& form) {
                               // A change only a save at the end keeps.
                               Find<QScrollBar>(form, "hsbCurrentDriver").setValue(7);
                               // Due long before the write, which takes over half a second,
                               // has ended.
                               QTimer::singleShot(50, [&form, end] { end(form); });
                               Press(Find<QPushButton>(form, "cmdGlobalIntensity"));
                           }}}),
                ::testing::ExitedWithCode(0), "");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[0], "\"KLD5312 v1.0\"");
    EXPECT_EQ(lines[4], "#TRUE#,0");
    EXPECT_EQ(lines[5], "#TRUE#,16");
    EXPECT_EQ(lines[6], "#TRUE#,7");

    const CaptureSummary capture = ReadCapture(capture_);
    EXPECT_TRUE(capture.problems.empty()) << capture.problems.front();
    EXPECT_EQ(capture.pulsesPerLatch, std::vector<int>{16 * 16});
    ExpectAtRest(capture);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SessionEndDuringAPacedWrite,
    ::testing::Values(Ending{"Esc", PressEsc},
                      Ending{"ExitButton",
                             [](FormMain& form) { Press(Find<QPushButton>(form, "cmdExit")); }},
                      Signal(SIGTERM), Signal(SIGINT), Signal(SIGHUP)),
    [](const ::testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

// Exit from inside the running test stream's loop ends the program between two No-Op
// writes: the capture holds whole frames only.
TEST_F(SessionExit, EscDuringTheTestStreamEndsBetweenTwoWholeFrames) {
    WriteSettings(SettingsFile(3, true));
    EXPECT_EXIT(
        RunBench(folder_, CaptureArguments(),
                 {{100, [](FormMain& form) { Press(Find<QPushButton>(form, "cmdTestStream")); }},
                  {300, [](FormMain&) { PressStartTestStream(); }},
                  {500, [](FormMain& form) { form.activateWindow(); }},
                  {600, [](FormMain& form) { PressEsc(form); }}}),
        ::testing::ExitedWithCode(0), "");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,3");

    ExpectWholeFramesOnly(ReadCapture(capture_), 3);
}

// Settings that cannot be saved are reported, the file that was there stays as it was, and
// the program still ends.
struct SaveFaultCase {
    friend void PrintTo(const SaveFaultCase& fault, std::ostream* out) { *out << fault.name; }

    const char* name;
    bool oldFile;                               // a settings file is there before the start
    void (*putInTheWay)(const fs::path& file);  // then this is done to the settings file
    const char* messagesPattern;                // what the child's message boxes said, in order
};

class SettingsCannotBeSaved : public SessionExit,
                              public ::testing::WithParamInterface<SaveFaultCase> {};

TEST_P(SettingsCannotBeSaved, ExitTellsWhyKeepsTheOldFileAndEnds) {
    const SaveFaultCase& fault = GetParam();
    const std::string old = SettingsFile(3, true);
    if (fault.oldFile) {
        WriteSettings(old);
    }
    fault.putInTheWay(settings_);
    EXPECT_EXIT(RunBench(folder_, {"--port", "sim"},
                         {{200,
                           [](FormMain& form) {
                               // A change the save would have kept.
                               Find<QScrollBar>(form, "hsbDrivers").setValue(9);
                               PressEsc(form);
                           }}}),
                ::testing::ExitedWithCode(0), fault.messagesPattern);

    if (fault.oldFile) {
        EXPECT_EQ(ReadAll(settings_), old);
    } else {
        EXPECT_TRUE(fs::is_directory(settings_));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsCannotBeSaved,
    ::testing::Values(
        SaveFaultCase{"ReadOnlySettingsFile", true,
                      [](const fs::path& file) {
                          fs::permissions(file, fs::perms::owner_read | fs::perms::group_read |
                                                    fs::perms::others_read);
                      },
                      "message: The settings were not saved: \"[^\"]*KLD5312\\.ini\" is "
                      "read-only, so Exit leaves it as it is\\."},
        SaveFaultCase{"FolderWhereTheSettingsFileGoes", false,
                      [](const fs::path& file) { fs::create_directory(file); },
                      "message: The saved settings cannot be read from \"[^\"]*KLD5312\\.ini\": "
                      "it is a folder, not a regular file.*"
                      "message: The settings were not saved: the settings file could not be "
                      "read at start-up"}),
    [](const ::testing::TestParamInfo<SaveFaultCase>& param) { return param.param.name; });

// Started in a folder no one may write in, root included (a read-only file system such as
// /proc): the start-up goes on, and Exit says why the settings were not kept and ends.
TEST_F(SessionExit, ExitInAFolderNoOneMayWriteInTellsWhyAndEnds) {
    const fs::path readOnly = "/proc";
    if (!fs::is_directory(readOnly)) {
        GTEST_SKIP() << "no /proc here, and no other folder that refuses even root";
    }
    EXPECT_EXIT(RunBench(readOnly, {"--port", "sim"}, {{200, PressEsc}}),
                ::testing::ExitedWithCode(0),
                "message: The settings could not be saved to \"KLD5312\\.ini\\.tmp\\.[^\"]+\": ");
    EXPECT_FALSE(fs::exists(readOnly / "KLD5312.ini"));
}

}  // namespace
}  // namespace kld::testing
