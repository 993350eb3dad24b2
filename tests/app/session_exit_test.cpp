#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "main_window/form_main.h"
#include "help_window/connection_help.h"
#include "app/session.h"

namespace kld {
namespace {

namespace fs = std::filesystem;

// ---- The child: one run of the bench, ended only by its own Exit ----

[[noreturn]] void ChildFails(const std::string& why) {
    std::cerr << "child: " << why << '\n';
    std::_Exit(97);
}

template <typename Control>
Control& Find(const QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        ChildFails(std::string("no control ") + name);
    }
    return *control;
}

void Press(QPushButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }

// Esc reaches the main window's Exit through its window shortcut, so the main window must
// have been made active (as a user's click into it does) a moment before.
void PressEsc(FormMain& form) { QTest::keyClick(&form, Qt::Key_Escape); }

// "Start test stream" in the open help window.
void PressStartTestStream() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* start = window->findChild<QPushButton*>(QStringLiteral("cmdStartTestNoOps"));
        if (start != nullptr && window->isVisible()) {
            Press(*start);
            return;
        }
    }
    ChildFails("the help window is not open");
}

// A modal message box would hold the run: each one is answered as a user would, and its
// text goes to the child's error output, where the parent reads it.
void AnswerMessageBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::cerr << "message: " << box->text().replace('\n', ' ').toStdString() << '\n';
            box->done(QMessageBox::Ok);
        }
    });
    timer->start(20);
}

// Lets the child write files only up to `bytes` long, as a disk that fills up would; the
// write that reaches the limit fails instead of killing the process.
void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ChildFails("the file size limit cannot be set");
    }
}

struct Step {
    int atMs;  // after the start
    std::function<void(FormMain&)> act;
};

// Runs the bench as the program does, with the working folder where the settings file is.
[[noreturn]] void RunBench(const fs::path& folder, const std::vector<std::string>& arguments,
                           const std::vector<Step>& steps) {
    fs::current_path(folder);
    static int argc = 1;
    static char name[] = "kld-testbench";
    static char* argv[] = {name, nullptr};
    // Neither is ever destroyed: the child leaves with the status the run ends with.
    new QApplication(argc, argv);
    AnswerMessageBoxes();
    QTimer::singleShot(60000, [] { ChildFails("the bench did not end within a minute"); });

    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    auto* session = new Session(ParseCommandLine(views));
    if (const auto status = session->Start()) {
        std::_Exit(*status);  // as the program's main() returns it
    }
    FormMain& form = session->MainWindow();
    // The simulated chain's window opens last; the user starts in the main window.
    QTimer::singleShot(0, &form, [&form] { form.activateWindow(); });
    for (const Step& step : steps) {
        QTimer::singleShot(step.atMs, [&form, step] { step.act(form); });
    }
    // Only Exit ends the event loop.
    std::_Exit(session->Exec());
}

// ---- The parent: what the run left behind ----

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings file's lines; empty when a line is not ended by CR LF.
std::vector<std::string> SettingsLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            return {};
        }
        const std::string line = content.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) {
            return {};
        }
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The settings file of a run with `drivers` drivers and the fast interface as given.
std::string SettingsFile(int drivers, bool fast) {
    const std::vector<std::string> lines = {
        "\"KLD5312 v1.0\"",
        "0,0",
        "#TRUE#,0",
        "#TRUE#,0",
        std::string("#TRUE#,") + (fast ? "1" : "0"),
        "#TRUE#," + std::to_string(drivers),
        "#TRUE#,1",
        "#TRUE#,#FALSE#",
        "#TRUE#,#TRUE#",
        "#TRUE#,#TRUE#",
        "#TRUE#,#FALSE#",
    };
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

// What a capture file shows of the writes in it.
struct CaptureSummary {
    std::vector<std::string> problems;  // why the file is not a whole, valid capture
    std::vector<int> pulsesPerLatch;    // rising CLK edges with LOAD_CS low before each rise
    int pulsesAfterLastLatch = 0;       // a frame cut short
    std::map<std::string, char> finalLevels;
};

CaptureSummary ReadCapture(const fs::path& path) {
    CaptureSummary summary;
    std::istringstream in(ReadAll(path));
    std::map<char, std::string> names;
    std::string line;
    bool definitionsEnded = false;
    while (!definitionsEnded && std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword, type, width, code, name, end;
        words >> keyword;
        if (keyword == "$var" && words >> type >> width >> code >> name >> end && width == "1" &&
            code.size() == 1 && end == "$end") {
            names[code[0]] = name;
        }
        definitionsEnded = line == "$enddefinitions $end";
    }
    if (!definitionsEnded) {
        summary.problems.push_back("no $enddefinitions");
    }
    std::map<std::string, char> levels;
    for (const auto& [code, name] : names) {
        levels[name] = 'x';
    }
    for (const char* wire : {"CLK", "LOAD_CS", "DIN", "DOUT"}) {
        if (!levels.contains(wire)) {
            summary.problems.push_back(std::string("no wire ") + wire);
        }
    }
    bool timed = false;
    unsigned long long lastTime = 0;
    int pulses = 0;
    while (std::getline(in, line)) {
        if (line == "$dumpvars" || line == "$end") {
            continue;
        }
        if (line.size() > 1 && line[0] == '#') {
            const unsigned long long time = std::stoull(line.substr(1));
            if (timed && time <= lastTime) {
                summary.problems.push_back("time " + line + " does not increase");
            }
            timed = true;
            lastTime = time;
            continue;
        }
        if (!timed || line.size() != 2 ||
            std::string_view("01xz").find(line[0]) == std::string_view::npos ||
            !names.contains(line[1])) {
            summary.problems.push_back("unreadable line \"" + line + "\"");
            continue;
        }
        const std::string& wire = names[line[1]];
        const char before = levels[wire];
        levels[wire] = line[0];
        if (wire == "CLK" && before == '0' && line[0] == '1') {
            if (levels["LOAD_CS"] != '0') {
                summary.problems.push_back("CLK rises while LOAD_CS is not low");
            }
            ++pulses;
        } else if (wire == "LOAD_CS" && before == '0' && line[0] == '1') {
            summary.pulsesPerLatch.push_back(pulses);
            pulses = 0;
        }
    }
    summary.pulsesAfterLastLatch = pulses;
    summary.finalLevels = levels;
    return summary;
}

void ExpectAtRest(const CaptureSummary& capture) {
    EXPECT_EQ(capture.pulsesAfterLastLatch, 0) << "a frame was cut short";
    const std::map<std::string, char> rest = {{"CLK", '0'}, {"LOAD_CS", '1'}, {"DIN", '0'}};
    for (const auto& [wire, level] : rest) {
        const auto found = capture.finalLevels.find(wire);
        EXPECT_EQ(found != capture.finalLevels.end() ? found->second : '?', level) << wire;
    }
}

// Each test runs in a folder named after it and after this test program's build, so that
// the child the death test starts afresh finds the same folder the parent prepared, and
// runs from two build folders at once keep apart.
class SessionExit : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test.test_suite_name()) + "-" + test.name();
        std::replace(name.begin(), name.end(), '/', '-');
        const std::size_t build =
            std::hash<std::string>{}(fs::read_symlink("/proc/self/exe").string());
        folder_ = fs::temp_directory_path() / ("kld-app-" + std::to_string(build) + "-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        settings_ = folder_ / "KLD5312.ini";
        capture_ = folder_ / "capture.vcd";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void WriteSettings(const std::string& content) const {
        std::ofstream(settings_, std::ios::binary) << content;
    }
    std::vector<std::string> CaptureArguments() const {
        return {"--port", "sim", "--capture", capture_.string()};
    }

    fs::path folder_;
    fs::path settings_;
    fs::path capture_;
};

// Esc pressed while a paced write to 16 drivers is on its way is handled once the write
// has returned: the write reaches the capture whole, then the settings are saved and the
// capture closed before the program ends.
TEST_F(SessionExit, EscDuringAPacedWriteLetsTheWriteFinishAndKeepsEverything) {
    WriteSettings(SettingsFile(16, false));
    EXPECT_EXIT(RunBench(folder_, CaptureArguments(),
                         {{300,
                           [](FormMain& form) {
                               // Due long before the write, which takes over half a second,
                               // has ended.
                               QTimer::singleShot(50, [&form] { PressEsc(form); });
                               Press(Find<QPushButton>(form, "cmdGlobalIntensity"));
                           }}}),
                testing::ExitedWithCode(0), "");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[0], "\"KLD5312 v1.0\"");
    EXPECT_EQ(lines[4], "#TRUE#,0");
    EXPECT_EQ(lines[5], "#TRUE#,16");

    const CaptureSummary capture = ReadCapture(capture_);
    EXPECT_TRUE(capture.problems.empty()) << capture.problems.front();
    EXPECT_EQ(capture.pulsesPerLatch, std::vector<int>{16 * 16});
    ExpectAtRest(capture);
}

// A signal to end (kill, Ctrl+C, the terminal closing) during a paced write ends the
// program as Exit does once the write is whole: settings saved, capture complete, status 0.
class SessionSignal : public SessionExit, public testing::WithParamInterface<int> {};

TEST_P(SessionSignal, EndsAsExitDoesKeepingTheSettingsAndTheCapture) {
    WriteSettings(SettingsFile(16, false));
    const int signal = GetParam();
    EXPECT_EXIT(RunBench(folder_, CaptureArguments(),
                         {{300,
                           [signal](FormMain& form) {
                               Find<QScrollBar>(form, "hsbCurrentDriver").setValue(7);
                               QTimer::singleShot(50, [signal] { ::raise(signal); });
                               Press(Find<QPushButton>(form, "cmdGlobalIntensity"));
                           }}}),
                testing::ExitedWithCode(0), "");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,16");
    EXPECT_EQ(lines[6], "#TRUE#,7");

    const CaptureSummary capture = ReadCapture(capture_);
    EXPECT_TRUE(capture.problems.empty()) << capture.problems.front();
    EXPECT_EQ(capture.pulsesPerLatch, std::vector<int>{16 * 16});
    ExpectAtRest(capture);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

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
        testing::ExitedWithCode(0), "");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,3");

    const CaptureSummary capture = ReadCapture(capture_);
    EXPECT_TRUE(capture.problems.empty()) << capture.problems.front();
    ASSERT_FALSE(capture.pulsesPerLatch.empty());
    for (const int pulses : capture.pulsesPerLatch) {
        ASSERT_EQ(pulses, 3 * 16);
    }
    ExpectAtRest(capture);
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
                              public testing::WithParamInterface<SaveFaultCase> {};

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
                testing::ExitedWithCode(0), fault.messagesPattern);

    if (fault.oldFile) {
        EXPECT_EQ(ReadAll(settings_), old);
    } else {
        EXPECT_TRUE(fs::is_directory(settings_));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsCannotBeSaved,
    testing::Values(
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
    [](const testing::TestParamInfo<SaveFaultCase>& param) { return param.param.name; });

// The capture fills the disk while the test stream runs: the capture stops recording and
// says why, the wire and the bench go on, and Exit still saves the settings and ends with
// the status that says part of the capture was lost.
TEST_F(SessionExit, CaptureFillingTheDiskIsToldOnceAndTheStreamGoesOn) {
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
        testing::ExitedWithCode(1),
        "kld-testbench: The capture file [^ ]*capture\\.vcd could not be written: File too "
        "large\\..*kld-testbench: The capture file [^ ]*capture\\.vcd could not be written: "
        "File too large\\..* Part of the capture was lost");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,5");
}

// The help window open on the screen, or none.
ConnectionHelp* OpenHelpWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<ConnectionHelp*>(window); help != nullptr && help->isVisible()) {
            return help;
        }
    }
    return nullptr;
}

// The capture reaches its limit while the test stream runs: the notice says so beside the
// windows without holding them (no modal window, the stream still on), a second look finds
// the one notice still open and the stream still running, Esc closes the help window and
// Exit ends the program with the settings saved. The capture ends after a latch: every
// frame in it is whole.
TEST_F(SessionExit, CaptureLimitIsToldWithoutHoldingTheBenchAndTheFileHoldsWholeFrames) {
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
        testing::ExitedWithCode(1),
        "kld-testbench: The capture file [^ ]*capture\\.vcd reached its limit of 8 KiB.*"
        "notice beside the running stream.*notice beside the running stream");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,4");
    EXPECT_LE(fs::file_size(capture_), 8192u);
    const CaptureSummary capture = ReadCapture(capture_);
    EXPECT_TRUE(capture.problems.empty()) << capture.problems.front();
    ASSERT_FALSE(capture.pulsesPerLatch.empty());
    for (const int pulses : capture.pulsesPerLatch) {
        ASSERT_EQ(pulses, 3 * 16);
    }
    ExpectAtRest(capture);
}

// The capture's last block cannot be written at Exit: the settings are saved, the program
// ends, and the terminal and the exit status say the capture is not whole.
TEST_F(SessionExit, CaptureThatCannotBeCompletedAtExitIsReportedInTheStatus) {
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
        testing::ExitedWithCode(1),
        "kld-testbench: The capture file [^ ]*capture\\.vcd could not be (written|completed): "
        "File too large\\..* Part of the capture was lost: it ends before the program did\\.");

    const std::vector<std::string> lines = SettingsLines(ReadAll(settings_));
    ASSERT_EQ(lines.size(), 11u) << ReadAll(settings_);
    EXPECT_EQ(lines[5], "#TRUE#,16");
}

// A capture file that cannot be created stops the start with the reason and the fix, and
// leaves the settings as they were.
TEST_F(SessionExit, CaptureThatCannotBeCreatedStopsTheStart) {
    const std::string old = SettingsFile(3, true);
    WriteSettings(old);
    const std::string nowhere = (folder_ / "missing" / "capture.vcd").string();
    EXPECT_EXIT(RunBench(folder_, {"--port", "sim", "--capture", nowhere}, {}),
                testing::ExitedWithCode(1),
                "kld-testbench: The capture file [^ ]*missing/capture\\.vcd cannot be created: "
                "No such file or directory\\. Give --capture a file in a folder that exists");
    EXPECT_EQ(ReadAll(settings_), old);
}

// Started in a folder no one may write in, root included (a read-only file system such as
// /proc): the start-up goes on, and Exit says why the settings were not kept and ends.
TEST_F(SessionExit, ExitInAFolderNoOneMayWriteInTellsWhyAndEnds) {
    const fs::path readOnly = "/proc";
    if (!fs::is_directory(readOnly)) {
        GTEST_SKIP() << "no /proc here, and no other folder that refuses even root";
    }
    EXPECT_EXIT(RunBench(readOnly, {"--port", "sim"}, {{200, PressEsc}}),
                testing::ExitedWithCode(0),
                "message: The settings could not be saved to \"KLD5312\\.ini\\.tmp\\.[^\"]+\": ");
    EXPECT_FALSE(fs::exists(readOnly / "KLD5312.ini"));
}

}  // namespace
}  // namespace kld
