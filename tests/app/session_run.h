#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "main_window/form_main.h"

namespace kld {
class ConnectionHelp;
}

namespace kld::testing {

// ---- The child: one run of the bench, ended only by its own Exit ----

[[noreturn]] void ChildFails(const std::string& why);

template <typename Control>
Control& Find(const QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        ChildFails(std::string("no control ") + name);
    }
    return *control;
}

void Press(QPushButton& button);

// Esc reaches the main window's Exit through its window shortcut, so the main window must
// have been made active (as a user's click into it does) a moment before.
void PressEsc(FormMain& form);

// "Start test stream" in the open help window.
void PressStartTestStream();

// The help window open on the screen, or none.
ConnectionHelp* OpenHelpWindow();

// Lets the child write files only up to `bytes` long, as a disk that fills up would; the
// write that reaches the limit fails instead of killing the process.
void LimitFileSize(rlim_t bytes);

// The child sends itself `signal`, as kill, Ctrl+C or a closing terminal would. From then on
// a modal message box fails the child: a signal ends the program without waiting for a click.
void SendSignal(int signal);

struct Step {
    int atMs;  // after the start
    std::function<void(FormMain&)> act;
};

// Runs the bench as the program does, with the working folder where the settings file is.
// Each modal message box is answered as a user would, its text on the child's error output;
// with a `boxSignal`, the first one is not answered: the child sends itself that signal
// while the box is open, and the box must close without a click.
[[noreturn]] void RunBench(const std::filesystem::path& folder,
                           const std::vector<std::string>& arguments,
                           const std::vector<Step>& steps, int boxSignal = 0);

// ---- The parent: what the run left behind ----

std::string ReadAll(const std::filesystem::path& path);

// The settings file's lines; empty when a line is not ended by CR LF.
std::vector<std::string> SettingsLines(const std::string& content);

// The settings file of a run with `drivers` drivers and the fast interface as given.
std::string SettingsFile(int drivers, bool fast);

// What a capture file shows of the writes in it.
struct CaptureSummary {
    std::vector<std::string> problems;  // why the file is not a whole, valid capture
    std::vector<int> pulsesPerLatch;    // rising CLK edges with LOAD_CS low before each rise
    int pulsesAfterLastLatch = 0;       // a frame cut short
    std::map<std::string, char> finalLevels;
};

CaptureSummary ReadCapture(const std::filesystem::path& path);

// No frame cut short, and the lines left where a frame ends: CLK and DIN low, LOAD/CS high.
void ExpectAtRest(const CaptureSummary& capture);

// A valid capture that holds frames to `drivers` drivers, each of them whole, and ends at rest.
void ExpectWholeFramesOnly(const CaptureSummary& capture, int drivers);

// Each test runs in a folder named after it and after this test program's build, so that
// the child the death test starts afresh finds the same folder the parent prepared, and
// runs from two build folders at once keep apart.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteSettings(const std::string& content) const;
    std::vector<std::string> CaptureArguments() const;

    std::filesystem::path folder_;
    std::filesystem::path settings_;
    std::filesystem::path capture_;
};

}  // namespace kld::testing
