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
    return {sigabbrev_np(signal), [signal](FormMain&) { SendSignal(signal); }};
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

// A message of the start-up is open when a signal comes: the program ends at once, as Exit
// ends it where the window was built (the settings left or saved, the capture complete),
// with the message and the signal on the terminal, and never waits for a click.
struct StartUpMessageCase {
    friend void PrintTo(const StartUpMessageCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::string settings;                // the settings file there before the start
    bool capture;                        // --capture capture.vcd, which must end complete
    std::vector<std::string> arguments;  // besides the capture
    int status;
    const char* messagesPattern;  // what the child said before the signal's line
};

class SignalDuringAStartUpMessage : public SessionExit,
                                    public ::testing::WithParamInterface<StartUpMessageCase> {};

TEST_P(SignalDuringAStartUpMessage, EndsTheProgramWithoutAClick) {
    const StartUpMessageCase& c = GetParam();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = sigabbrev_np(signal);
        WriteSettings(c.settings);
        fs::remove(capture_);
        std::vector<std::string> arguments = c.arguments;
        if (c.capture) {
            arguments.insert(arguments.end(), {"--capture", capture_.string()});
        }
        EXPECT_EXIT(RunBench(folder_, arguments, {}, signal), ::testing::ExitedWithCode(c.status),
                    std::string(c.messagesPattern) + ".*kld-testbench: interrupted by SIG" + name +
                        "; the bench ends as Exit ends it\\.")
            << name;
        EXPECT_EQ(ReadAll(settings_), c.settings) << name;
        if (c.capture) {
            const CaptureSummary capture = ReadCapture(capture_);
            EXPECT_TRUE(capture.problems.empty()) << name << ": " << capture.problems.front();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SignalDuringAStartUpMessage,
    ::testing::Values(
        StartUpMessageCase{
            "SettingsFileNotOurs",
            "not the bench's own\r\n",
            true,
            {"--port", "sim"},
            0,
            "message: The saved settings cannot be read from \"[^\"]*KLD5312\\.ini\": "
            "it is not a settings file of the bench"},
        StartUpMessageCase{"CaptureCannotBeCreated",
                           SettingsFile(3, true),
                           false,
                           {"--port", "sim", "--capture", "/kld-no-such-folder/c.vcd"},
                           1,
                           "kld-testbench: The capture file /kld-no-such-folder/c\\.vcd cannot be "
                           "created"},
        StartUpMessageCase{
            "PortNotThere",
            SettingsFile(3, true),
            false,
            {"--port", "lpt:/dev/kld-no-such-port"},
            1,
            "kld-testbench: the parallel port /dev/kld-no-such-port cannot be used"}),
    [](const ::testing::TestParamInfo<StartUpMessageCase>& param) { return param.param.name; });

// Exit that a signal asked for says on the terminal why the settings were not saved, and
// ends; with no one at the window, no message waits for a click. A signal that comes while
// Exit's own message waits ends the program too.
TEST_F(SessionExit, ASignalEndsAnExitWhoseSaveFailsWithoutAClick) {
    const std::string old = SettingsFile(3, true);
    for (const bool escFirst : {false, true}) {
        WriteSettings(old);
        fs::permissions(settings_,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const std::function<void(FormMain&)> end = [escFirst](FormMain& form) {
            // A change the save would have kept.
            Find<QScrollBar>(form, "hsbDrivers").setValue(9);
            if (escFirst) {
                PressEsc(form);  // its message gets the signal
            } else {
                SendSignal(SIGTERM);
            }
        };
        EXPECT_EXIT(RunBench(folder_, CaptureArguments(), {{200, end}}, escFirst ? SIGTERM : 0),
                    ::testing::ExitedWithCode(0),
                    "kld-testbench: interrupted by SIGTERM; the bench ends as Exit ends it\\.\n"
                    "kld-testbench: The settings were not saved: \"[^\"]*KLD5312\\.ini\" is "
                    "read-only, so Exit leaves it as it is\\.")
            << (escFirst ? "during Exit's message" : "");
        EXPECT_EQ(ReadAll(settings_), old);
        ExpectAtRest(ReadCapture(capture_));
        fs::permissions(settings_, fs::perms::owner_write, fs::perm_options::add);
    }
}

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
