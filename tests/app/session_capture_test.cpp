// What the bench does with a capture it cannot write whole: it says so, goes on, and ends
// with the settings kept and a status that tells.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "help_window/connection_help.h"
#include "tests/app/session_run.h"
#include "tests/support/second_user.h"

namespace kld::testing {
namespace {

namespace fs = std::filesystem;

class SessionCapture : public SessionTest {};

// The capture fills the disk while the test stream runs: the capture stops recording and
// says why, the wire and the bench go on, and Exit still saves the settings and ends with
// the status that says part of the capture was lost.
TEST_F(SessionCapture, FillingTheDiskIsToldOnceAndTheStreamGoesOn) {
    WriteSettings(SettingsFile(3, true));
    EXPECT_EXIT(
        {
            // Room for the settings file, not for the capture's first block.
            LimitFileSize(4096);
            RunBench(
                folder_, CaptureArguments(),
                {{100, [](FormMain& form) { Press(Find<QPushButton>(form, "cmdTestStream")); }},
                 {300, [](FormMain&) { PressStartTestStream(); }},
                 {1500, [](FormMain& form) { form.activateWindow(); }},
                 {1600, [](FormMain& form) {
                      Find<QScrollBar>(form, "hsbDrivers").setValue(5);
                      PressEsc(form);
                  }}});
        },
        ::testing::ExitedWithCode(1),
        "kld-testbench: The capture file [^ ]*capture\\.vcd could not be written: File too "
        "large\\..*kld-testbench: The capture file [^ ]*capture\\.vcd could not be written: "
        "File too large\\..* Part of the capture was lost");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,5");
}

// The capture reaches its limit while the test stream runs: the notice says so beside the
// windows without holding them (no modal window, the stream still on), a second look finds
// the one notice still open and the stream still running, Esc closes the help window and
// Exit ends the program with the settings saved. The capture ends after a latch: every
// frame in it is whole.
TEST_F(SessionCapture, LimitIsToldWithoutHoldingTheBenchAndTheFileHoldsWholeFrames) {
    WriteSettings(SettingsFile(3, true));
    const auto streamGoesOnUnderTheNotice = [](FormMain& form) {
        const ConnectionHelp* help = OpenHelpWindow();
        QWidget* notice = form.OpenNotice();
        if (help == nullptr || !help->TestStreamOn() || notice == nullptr || !notice->isVisible() ||
            QApplication::activeModalWidget() != nullptr) {
            ChildFails("the notice holds the bench, or there is none");
        }
        std::cerr << "notice beside the running stream\n";
    };
    std::vector<std::string> arguments = CaptureArguments();
    arguments.insert(arguments.end(), {"--capture-limit", "8K"});
    EXPECT_EXIT(
        RunBench(folder_, arguments,
                 {{100, [](FormMain& form) { Press(Find<QPushButton>(form, "cmdTestStream")); }},
                  {300, [](FormMain&) { PressStartTestStream(); }},
                  {1000, streamGoesOnUnderTheNotice},
                  {1600, streamGoesOnUnderTheNotice},
                  {1700,
                   [](FormMain&) {
                       ConnectionHelp* help = OpenHelpWindow();
                       help->activateWindow();
                       QTest::keyClick(help, Qt::Key_Escape);
                       if (OpenHelpWindow() != nullptr) {
                           ChildFails("Esc left the help window open");
                       }
                   }},
                  {1800,
                   [](FormMain& form) {
                       form.activateWindow();
                       Find<QScrollBar>(form, "hsbDrivers").setValue(4);
                   }},
                  {1900, [](FormMain& form) { PressEsc(form); }}}),
        ::testing::ExitedWithCode(1),
        "kld-testbench: The capture file [^ ]*capture\\.vcd reached its limit of 8 KiB.*"
        "notice beside the running stream.*notice beside the running stream");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,4");
    EXPECT_LE(fs::file_size(capture_), 8192u);
    ExpectWholeFramesOnly(ReadCapture(capture_), 3);
}

// The capture's last block cannot be written at Exit: the settings are saved, the program
// ends, and the terminal and the exit status say the capture is not whole.
TEST_F(SessionCapture, ThatCannotBeCompletedAtExitIsReportedInTheStatus) {
    WriteSettings(SettingsFile(16, true));
    EXPECT_EXIT(
        {
            LimitFileSize(4096);
            RunBench(folder_, CaptureArguments(),
                     {{300, [](FormMain& form) {
                           // One write to 16 drivers: more than the room, less than a block.
                           Press(Find<QPushButton>(form, "cmdGlobalIntensity"));
                           PressEsc(form);
                       }}});
        },
        ::testing::ExitedWithCode(1),
        "kld-testbench: The capture file [^ ]*capture\\.vcd could not be (written|completed): "
        "File too large\\..* Part of the capture was lost: it ends before the program did\\.");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,16");
}

// A capture file that cannot be created stops the start with the reason and the fix, and
// leaves the settings as they were.
TEST_F(SessionCapture, ThatCannotBeCreatedStopsTheStart) {
    const std::string old = SettingsFile(3, true);
    WriteSettings(old);
    const std::string nowhere = (folder_ / "missing" / "capture.vcd").string();
    EXPECT_EXIT(RunBench(folder_, {"--port", "sim", "--capture", nowhere}, {}),
                ::testing::ExitedWithCode(1),
                "kld-testbench: The capture file [^ ]*missing/capture\\.vcd cannot be created: "
                "No such file or directory\\. Give --capture a file in a folder that exists");
    EXPECT_EQ(ReadAll(settings_), old);
}

// A capture file name that is another user's link, planted where a shared folder lets
// anyone (sticky like /tmp, writable by all, or by a group without the sticky bit), stops
// the start with a notice that names it: nothing is written where the link leads, and the
// settings stay as they were.
TEST_F(SessionCapture, AnotherUsersLinkIsNotFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    const std::string old = SettingsFile(3, true);
    const fs::path victim = folder_ / "private" / "victim";
    fs::create_directory(victim.parent_path());
    for (const mode_t folderMode : {01777, 0777, 02775}) {
        SCOPED_TRACE(folderMode);
        ASSERT_EQ(::chmod(folder_.c_str(), folderMode), 0);
        WriteSettings(old);
        std::ofstream(victim) << "precious";
        fs::remove(capture_);
        fs::create_symlink(victim, capture_);
        ASSERT_EQ(::lchown(capture_.c_str(), kNobody, kNobody), 0);
        EXPECT_EXIT(RunBench(folder_, CaptureArguments(), {}), ::testing::ExitedWithCode(1),
                    "kld-testbench: The capture file [^ ]*capture\\.vcd is a link that another "
                    "user made, and the bench does not follow it\\. Remove the link, or give "
                    "--capture a file in a folder of your own\\..*message: The capture file "
                    "[^ ]*capture\\.vcd is a link that another user made");
        EXPECT_EQ(ReadAll(victim), "precious");
        EXPECT_EQ(ReadAll(settings_), old);
    }
}

}  // namespace
}  // namespace kld::testing
