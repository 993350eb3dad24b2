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

RunListener& ScriptReports::Begin(const std::vector<Command>& commands) {
    const auto expectations = std::count_if(commands.begin(), commands.end(),
                                            [](const Command& c) { return c.IsExpectation(); });
    listeners_.Add(tap_.emplace(tapOut_, static_cast<int>(expectations)));
    if (junit_) {
        junit_->Expect(commands);
        listeners_.Add(*junit_);
    }
    return listeners_;
}

void ScriptReports::Comment(const std::string& text) { tap_->Comment(text); }

void ScriptReports::NotStarted(const std::string& kind, const std::string& reason,
                               const std::string& details, int expectations) {
    if (!tap_) {
        tap_.emplace(tapOut_, expectations);
    }
    tap_->BailOut(reason);
    if (junit_) {
        junit_->NotStarted(kind, reason, details);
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
