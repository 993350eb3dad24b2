#include "cli/reports.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "text_util/printable_text.h"

namespace kld::cli {

ScriptReports::ScriptReports(std::ostream& tap, std::string junitPath, JUnitReport::Origin origin)
    : tapOut_(tap), junitPath_(std::move(junitPath)) {
    if (junitPath_.empty()) {
        return;
    }
    junitFile_.open(std::filesystem::path(junitPath_), std::ios::binary | std::ios::trunc);
    if (!junitFile_) {
        junitProblem_ = "the JUnit report " + PrintableText(junitPath_, kFileNameLimit) +
                        " cannot be created: " + std::generic_category().message(errno) +
                        ". Choose a file in a writable folder.";
        return;
    }
    junit_.emplace(std::move(origin));
}

namespace {

int TestCount(const std::vector<Command>& commands, bool captureTest) {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [](const Command& c) { return c.IsExpectation(); })) +
           (captureTest ? 1 : 0);
}

}  // namespace

RunListener& ScriptReports::Begin(const std::vector<Command>& commands, bool captureTest) {
    listeners_.Add(tap_.emplace(tapOut_, TestCount(commands, captureTest)));
    if (junit_) {
        junit_->Expect(commands, captureTest);
        listeners_.Add(*junit_);
    }
    return listeners_;
}

void ScriptReports::Comment(const std::string& text) { tap_->Comment(text); }

void ScriptReports::NotStarted(const std::string& kind, const std::string& reason,
                               const std::string& details, const std::vector<Command>& commands,
                               bool captureTest) {
    if (!tap_) {
        tap_.emplace(tapOut_, TestCount(commands, captureTest));
        if (junit_) {
            junit_->Expect(commands, captureTest);
        }
    }
    tap_->BailOut(reason);
    if (junit_) {
        junit_->NotStarted(kind, reason, details);
    }
}

void ScriptReports::CaptureChecked(const std::optional<std::string>& problem) {
    tap_->CaptureChecked(problem);
    if (junit_) {
        junit_->CaptureChecked(problem);
    }
}

std::string ScriptReports::Finish() {
    if (!junit_) {
        return {};
    }
    junit_->Write(junitFile_);
    junitFile_.close();
    junit_.reset();
    if (!junitFile_) {
        return "the JUnit report " + PrintableText(junitPath_, kFileNameLimit) +
               " could not be written in full: " + std::generic_category().message(errno) + ".";
    }
    return {};
}

void ListenerGroup::Value(const Command& command, std::uint8_t value) {
    for (RunListener* listener : listeners_) {
        listener->Value(command, value);
    }
}

void ListenerGroup::Checked(const Command& command, const Check& check) {
    for (RunListener* listener : listeners_) {
        listener->Checked(command, check);
    }
}

void ListenerGroup::Shown(const Command& command, const std::vector<std::string>& lines) {
    for (RunListener* listener : listeners_) {
        listener->Shown(command, lines);
    }
}

void ListenerGroup::Streamed(const Command& command, const StreamSummary& summary) {
    for (RunListener* listener : listeners_) {
        listener->Streamed(command, summary);
    }
}

void ListenerGroup::Stopped(const Command& command, RunEnd end, const std::string& reason) {
    for (RunListener* listener : listeners_) {
        listener->Stopped(command, end, reason);
    }
}

}  // namespace kld::cli
