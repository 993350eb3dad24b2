/*
 * Keeps the reports of one run in step: TAP goes out while the run proceeds, whereas the JUnit
 * results gather in memory until Finish writes them in one go. The constructor fills junit_ only
 * once its file is open, so later methods test junit_ alone to learn whether that report exists.
 * NameRun has to come before Begin or NotStarted, because the TAP report takes the unit's name
 * when it is built. Begin returns one listener that passes each event to the reports in turn.
 */
#include "cli/reports.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>
#include <utility>

#include "file_paths/file_paths.h"
#include "text_util/printable_text.h"

namespace kld::cli {

ScriptReports::ScriptReports(std::ostream* tap, std::string junitPath, JUnitReport::Origin origin)
    : tapOut_(tap), junitPath_(std::move(junitPath)) {
    if (junitPath_.empty()) {
        return;
    }
    const OpenedFile opened = OpenForWriting(junitPath_, WriteTarget::RegularFile);
    const std::string name = "the JUnit report " + PrintableText(junitPath_, kFileNameLimit);
    if (!opened.refused.empty()) {
        junitProblem_ =
            name + " " + opened.refused + "; choose a regular file of your own, or a new one.";
        return;
    }
    if (opened.file == nullptr) {
        junitProblem_ = name +
                        " cannot be created: " + std::generic_category().message(opened.error) +
                        ". Choose a file in a writable folder.";
        return;
    }
    // The pointer owns the file from here and closes it even if Finish is not reached. It is set
    // together with junit_, so Finish can rely on it whenever junit_ holds a report.
    junitFile_.reset(opened.file);
    junit_.emplace(std::move(origin));
}

namespace {

// Two expectations, one write and a capture plan 3 tests: the write is not counted.
int TestCount(const std::vector<Command>& commands, bool captureTest) {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [](const Command& c) { return c.IsExpectation(); })) +
           (captureTest ? 1 : 0);
}

}  // namespace

void ScriptReports::NameRun(const std::string& unit, const std::string& port) {
    unit_ = unit;
    if (junit_) {
        junit_->NameRun(unit, port);
    }
}

RunListener& ScriptReports::Begin(const std::vector<Command>& commands, bool captureTest) {
    // The group keeps a pointer to the report inside tap_, so tap_ must not be replaced while the
    // listener is in use. The output must not be null here.
    listeners_.Add(tap_.emplace(*tapOut_, TestCount(commands, captureTest), unit_));
    if (junit_) {
        junit_->Expect(commands, captureTest);
        listeners_.Add(*junit_);
    }
    return listeners_;
}

void ScriptReports::Comment(const std::string& text) { tap_->Comment(text); }

void ScriptReports::Property(const std::string& name, const std::string& value) {
    if (junit_) {
        junit_->Property(name, value);
    }
}

void ScriptReports::NotStarted(const std::string& kind, const std::string& reason,
                               const std::string& details, const std::vector<Command>& commands,
                               bool captureTest) {
    // A report that Begin has started keeps its plan; a second one would break the TAP stream.
    if (!tap_) {
        // At least one test planned: "1..0" reads as a run with nothing to test, which a
        // TAP reader such as prove counts as skipped rather than failed.
        if (tapOut_ != nullptr) {
            tap_.emplace(*tapOut_, std::max(1, TestCount(commands, captureTest)), unit_);
        }
        if (junit_) {
            junit_->Expect(commands, captureTest);
        }
    }
    if (tap_) {
        tap_->BailOut(reason);
    }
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
    std::ostringstream report;
    junit_->Write(report);
    // A second Finish now returns empty. The group still points at this report, so no events may
    // reach the listener afterwards.
    junit_.reset();
    const std::string bytes = std::move(report).str();
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), junitFile_.get()) == bytes.size();
    // Kept before fclose can change it. Closing flushes what is still buffered, so a full disk may
    // show only there, and release() keeps the deleter from closing the file again.
    int error = errno;
    const bool closed = std::fclose(junitFile_.release()) == 0;
    error = written ? errno : error;
    if (!written || !closed) {
        return "the JUnit report " + PrintableText(junitPath_, kFileNameLimit) +
               " could not be written in full: " + std::generic_category().message(error) + ".";
    }
    return {};
}

void ListenerGroup::Value(const Command& command, std::uint8_t value) {
    for (RunListener* listener : listeners_) {
        listener->Value(command, value);
    }
}

// A listener that throws, as RunRecorder::Checked can, keeps those added after it from hearing the
// event.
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
