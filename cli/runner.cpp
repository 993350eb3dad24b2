/*
 * Carries out a script's commands in order on the bench and tells the listener what came of them.
 * Run walks the list and RunOne does one command, while Report and Skip turn expectations into
 * checks. A stop request or a port failure ends the walk through Stop, a failed requirement
 * through SkipRest. The helpers share current_, frames_, step_ and stepsLeft_, from which
 * ShowProgress makes the progress line, so they have to be kept current during long commands.
 */
#include "cli/runner.h"

#include <algorithm>
#include <thread>

#include "chain_sim/display_text.h"
#include "cli/display_text.h"
#include "ports/port_io.h"
#include "protocol/wire.h"

namespace kld::cli {
namespace {

using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// A sleep looks for a stop request this often.
constexpr auto kSleepSlice = std::chrono::milliseconds(10);

// What an expectation on the check compares: the number of drivers that answered, or why
// none did.
std::string AnsweringText(const ChainCheckResult& result) {
    switch (result.outcome) {
        case ChainCheckResult::Outcome::Answer:
            return std::to_string(result.drivers);
        case ChainCheckResult::Outcome::NoAnswer:
            return std::string("0 (DOUT stays ") + (result.doutHigh ? "high)" : "low)");
        case ChainCheckResult::Outcome::BeyondCount:
            return "more than " + std::to_string(wire::kLongestCountedChain) + " (or garbled)";
        case ChainCheckResult::Outcome::Garbled:
            break;
    }
    return "0 (garbled)";
}

class Runner {
public:
    // The vector, bench, listener and control are held by reference and have to outlive the
    // Runner. waitsAfter_ has one element more than there are commands, so that looking past the
    // last one finds zero.
    Runner(const std::vector<Command>& commands, BenchSession& bench, sim::DriverChain* simulated,
           RunListener& listener, const RunControl& control)
        : commands_(commands),
          bench_(bench),
          simulated_(simulated),
          listener_(listener),
          control_(control),
          waitsAfter_(commands.size() + 1) {
        // The streams, sleeps and patterns' holds still to come: the least time the run takes
        // from there.
        for (std::size_t i = commands.size(); i-- > 0;) {
            // Summed from the end: a 2 s sleep, a write and a 3 s stream give 5, 3, 3 and 0
            // seconds.
            waitsAfter_[i] = waitsAfter_[i + 1] + Waits(commands[i]);
        }
    }

    RunResult Run() {
        for (current_ = 0; current_ < commands_.size(); ++current_) {
            const Command& command = commands_[current_];
            // Asked here only before the first command; the check after each command covers the
            // next one. An empty script returns without asking.
            if (current_ == 0 && StopRequested()) {
                Stop(command, RunEnd::Stopped, stopReason_);
                break;
            }
            try {
                // Listeners are called from inside RunOne, so a RecordLost thrown by the recorder,
                // itself a PortError, ends the run here as a port failure.
                RunOne(command);
            } catch (const PortError& error) {
                Stop(command, RunEnd::PortFailed, error.what());
                break;
            }
            // Comes before the failed requirement: when both hold, the run ends as stopped and the
            // remaining expectations are not reported as skipped.
            if (StopRequested()) {
                Stop(command, RunEnd::Stopped, stopReason_);
                break;
            }
            if (result_.failedRequirement != nullptr) {
                SkipRest();
                break;
            }
            if (command.IsExpectation()) {
                // An expectation at index 2 sets this to 3, so r at a question at index 6 sends
                // commands 3, 4 and 5 again.
                replayFrom_ = current_ + 1;
            }
        }
        return result_;
    }

private:
    static nanoseconds Waits(const Command& command) {
        switch (command.kind) {
            case Command::Kind::Stream:
            case Command::Kind::Sleep:
                return command.duration;
            case Command::Kind::Pattern:
                // A pattern's duration is the hold of one step, so 5 steps of 2 s count as 10 s.
                return command.duration * static_cast<int>(command.pattern->steps.size());
            default:
                return {};
        }
    }

    void RunOne(const Command& command) {
        switch (command.kind) {
            case Command::Kind::Drivers:
                // The simulated chain follows the setup, unless its wiring gives it a length
                // of its own: a script does not grow a chain.
                bench_.Setup().SetDrivers(command.drivers);
                return;
            case Command::Kind::Write:
                bench_.WriteTo(command.driver, command.address, command.value);
                Sent(1, {});
                return;
            case Command::Kind::Read: {
                // Taken before the exchange, so the time reported for the test includes it.
                const Clock::time_point start = Clock::now();
                const std::uint8_t value = bench_.ReadFrom(command.driver, command.address);
                Sent(2, {});  // the request and the read-out
                if (!command.expects) {
                    listener_.Value(command, value);
                    return;
                }
                Report(command, value == command.value, HexText(command.value), HexText(value),
                       start);
                return;
            }
            case Command::Kind::Stream:
                Stream(command);
                return;
            case Command::Kind::Sleep:
                Sleep(command.duration);
                return;
            case Command::Kind::Show: {
                if (simulated_ == nullptr) {
                    listener_.Shown(command, {"line " + std::to_string(command.line) +
                                              ": show: only the simulated chain can be shown; "
                                              "the script goes on"});
                    return;
                }
                const sim::DriverChain& drivers = *simulated_;
                std::vector<std::string> lines;
                for (int number = 1; number <= drivers.Drivers(); ++number) {
                    lines.push_back(ShowLine(number, drivers.driver(number)));
                }
                listener_.Shown(command, lines);
                return;
            }
            case Command::Kind::Probe: {
                const Clock::time_point start = Clock::now();
                const ChainCheckResult checked = bench_.CheckChain();
                // Kept whether or not the probe is an expectation; a later probe replaces it.
                result_.probed = checked;
                if (!command.expects) {
                    listener_.Shown(command, {ChainCheckText(checked, bench_.Setup().Drivers())});
                    return;
                }
                const bool answered = checked.outcome == ChainCheckResult::Outcome::Answer;
                Report(command, command.answering == (answered ? checked.drivers : 0),
                       std::to_string(command.answering), AnsweringText(checked), start);
                return;
            }
            case Command::Kind::Identify:
                bench_.Identify();
                listener_.Shown(command, {IdentifyNote()});
                return;
            case Command::Kind::Display: {
                // Only a simulated chain can be read back as text. On real hardware the same
                // expectation becomes a question to the operator.
                if (simulated_ == nullptr) {
                    Question(command, "Does driver " + std::to_string(command.driver) + " show \"" +
                                          command.displayText + "\"?");
                    return;
                }
                const Clock::time_point start = Clock::now();
                const std::string shown = sim::DisplayText(simulated_->driver(command.driver));
                Report(command, shown == command.displayText, "\"" + command.displayText + "\"",
                       "\"" + shown + "\"", start);
                return;
            }
            case Command::Kind::Pattern:
                ShowPattern(command);
                return;
            case Command::Kind::Ask:
                Question(command, command.question);
                return;
        }
    }

    void Report(const Command& command, bool passed, std::string expected, std::string got,
                Clock::time_point start, std::string note = {}) {
        result_.failed += passed ? 0 : 1;
        // Only noted here: the current command finishes first, and Run then sees the pointer and
        // skips the rest. With stopOnFail, any failed expectation counts as a requirement.
        if (!passed && (command.required || control_.stopOnFail)) {
            result_.failedRequirement = &command;
        }
        listener_.Checked(command, {passed,
                                    std::move(expected),
                                    std::move(got),
                                    Clock::now() - start,
                                    std::move(note),
                                    {}});
    }

    // A skip neither adds to the failures nor sets failedRequirement, so a required question
    // without an answer lets the script go on.
    void Skip(const Command& command, std::string reason) {
        Check check;
        check.skipped = std::move(reason);
        listener_.Checked(command, check);
    }

    // After a failed requirement: every expectation still to come, skipped with its line.
    void SkipRest() {
        const Command& failed = *result_.failedRequirement;
        const std::string reason = "line " + std::to_string(failed.line) +
                                   " failed: " + failed.text +
                                   (failed.required ? "" : " (--stop-on-fail)");
        for (std::size_t i = current_ + 1; i < commands_.size(); ++i) {
            if (commands_[i].IsExpectation()) {
                Skip(commands_[i], reason);
            }
        }
    }

    // The operator's verdict on `question`; r sends the lines since the previous
    // expectation again and asks again.
    void Question(const Command& command, const std::string& question) {
        // Set once outside the loop, so the time of the test includes repeats and the operator's
        // thinking.
        const Clock::time_point start = Clock::now();
        for (;;) {
            if (control_.progress != nullptr) {
                control_.progress->Clear();
            }
            // The callback turns false on a stop request, so that waiting for an answer can end.
            // Without a source of answers the reply is None, which makes the question a skip.
            const Reply reply =
                control_.answers != nullptr
                    ? control_.answers->Ask(question, [this] { return !StopRequested(); })
                    : Reply{Reply::Kind::None, std::string(kNoOperator)};
            switch (reply.kind) {
                case Reply::Kind::Yes:
                case Reply::Kind::No: {
                    const std::string answer = reply.kind == Reply::Kind::Yes ? "yes" : "no";
                    // Yes is the one answer that passes; a no is reported as expected yes, got no.
                    Report(command, reply.kind == Reply::Kind::Yes, "yes", answer, start,
                           "answered " + answer + " " + reply.how);
                    return;
                }
                case Reply::Kind::Repeat:
                    // This range holds no expectations, because replayFrom_ moves past each one,
                    // so RunOne cannot come back into Question. current_ stays on the question
                    // meanwhile, and the progress line keeps naming it.
                    for (std::size_t i = replayFrom_; i < current_ && !StopRequested(); ++i) {
                        RunOne(commands_[i]);
                    }
                    if (StopRequested()) {
                        return;
                    }
                    continue;
                case Reply::Kind::None:
                    // When a stop caused the missing answer, nothing is reported here; Run sees
                    // the same request and ends the run at this command.
                    if (!StopRequested()) {
                        Skip(command, reply.how);
                    }
                    return;
            }
        }
    }

    // Each step on every driver at once, held, then every digit dark. A stop request ends
    // it between two frames, the step then shown left as it is.
    void ShowPattern(const Command& command) {
        const DisplayPattern& pattern = *command.pattern;
        const std::size_t steps = pattern.steps.size();
        for (std::size_t i = 0; i < steps; ++i) {
            step_ = pattern.steps[i].name + " (step " + std::to_string(i + 1) + " of " +
                    std::to_string(steps) + ")";
            // The holds after this step: in a pattern of 5 steps held 2 s each, the second step (i
            // is 1) leaves 3 times 2, so 6 s.
            stepsLeft_ = command.duration * static_cast<int>(steps - i - 1);
            if (!WriteAll(pattern.steps[i].writes)) {
                return;
            }
            ShowProgress(command.duration, true);
            Sleep(command.duration);
            if (StopRequested()) {
                return;
            }
        }
        // Cleared before the closing writes, so progress shown from here on no longer names a step
        // or counts its holds.
        step_.clear();
        stepsLeft_ = {};
        if (WriteAll(PatternEnd())) {
            listener_.Shown(command, {PatternNote(pattern)});
        }
    }

    // False when a stop request came between two of the writes.
    bool WriteAll(const std::vector<RegisterWrite>& writes) {
        for (const RegisterWrite& write : writes) {
            bench_.WriteAll(write);
            Sent(1, {});
            // Asked after the last write too, so a request arriving then gives false although
            // everything was sent.
            if (StopRequested()) {
                return false;
            }
        }
        return true;
    }

    void Stream(const Command& command) {
        const Clock::time_point start = Clock::now();
        const std::uint64_t framesBefore = frames_;
        const std::uint64_t frames = bench_.StreamNoOps(command.duration, [&](std::uint64_t sent) {
            // sent counts from the start of this stream, so it is added to the earlier total: 10
            // frames before and 500 sent show as 510. Adding it to frames_ itself would count
            // frames repeatedly.
            frames_ = framesBefore + sent;
            return GoOn(command.duration - (Clock::now() - start));
        });
        // The returned total replaces the last count the callback gave. The listener then gets the
        // frames and time that really passed, which are less than asked for when a stop cut the
        // stream short.
        frames_ = framesBefore + frames;
        listener_.Streamed(command, {frames, Clock::now() - start});
    }

    void Sleep(nanoseconds duration) {
        // The end is fixed up front, so slices that oversleep do not add up. A duration of zero
        // returns without a progress update.
        const Clock::time_point end = Clock::now() + duration;
        for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
            if (!GoOn(end - now)) {
                return;
            }
            // The last slice is cut to what is left: 25 ms is slept as about 10, 10 and 5.
            std::this_thread::sleep_for(std::min<nanoseconds>(end - now, kSleepSlice));
        }
    }

    void Sent(std::uint64_t frames, nanoseconds left) {
        // Counted before the progress is shown, so the line includes these frames.
        frames_ += frames;
        ShowProgress(left);
    }

    // Between two frames of a stream or two slices of a sleep: `left` of it to go.
    bool GoOn(nanoseconds left) {
        ShowProgress(left);
        return !StopRequested();
    }

    // `now`: shown at once, as a pattern's step is when it starts.
    void ShowProgress(nanoseconds leftOfCurrent, bool now = false) {
        // Without now, Due decides whether an update is wanted, which lets callers ask after each
        // frame.
        if (control_.progress == nullptr || (!now && !control_.progress->Due())) {
            return;
        }
        const Command& command = commands_[current_];
        std::string where = command.line > 0 ? "line " + std::to_string(command.line) +
                                                   " (command " + std::to_string(current_ + 1) +
                                                   " of " + std::to_string(commands_.size()) + ")"
                                             : command.text;
        if (!step_.empty()) {
            where += ", " + step_;
        }
        // Adds what is left of the current wait, the pattern's later holds and the waits of later
        // commands: 2 s, 6 s and 5 s give 13 s. A stream that has run past its duration has a
        // negative rest, which counts as zero.
        control_.progress->Update(
            where, frames_,
            std::max(leftOfCurrent, nanoseconds{}) + stepsLeft_ + waitsAfter_[current_ + 1], now);
    }

    bool StopRequested() {
        // The first reason is kept and the callback is not asked again, so each later check in the
        // run gives the same answer. An unset callback means no stop can be requested.
        if (stopReason_.empty() && control_.stopReason) {
            stopReason_ = control_.stopReason();
        }
        return !stopReason_.empty();
    }

    void Stop(const Command& command, RunEnd end, std::string reason) {
        // The result is filled in before the listener hears of the end, and it keeps its own copy
        // of the reason.
        result_.end = end;
        result_.reason = std::move(reason);
        result_.stoppedAt = &command;
        listener_.Stopped(command, end, result_.reason);
    }

    const std::vector<Command>& commands_;
    BenchSession& bench_;
    sim::DriverChain* simulated_;
    RunListener& listener_;
    const RunControl& control_;
    std::vector<nanoseconds> waitsAfter_;
    std::size_t current_ = 0;
    // The first command r sends again: the one after the latest expectation.
    std::size_t replayFrom_ = 0;
    // The pattern's step being shown, for the progress line, and the holds after it.
    std::string step_;
    nanoseconds stepsLeft_{};
    std::uint64_t frames_ = 0;
    std::string stopReason_;
    RunResult result_;
};

}  // namespace

// The result points into commands for the stopping command and the failed requirement, so the
// vector has to outlive it. A null simulated means real hardware, where show prints a note and
// display asks the operator.
RunResult RunCommands(const std::vector<Command>& commands, BenchSession& bench,
                      sim::DriverChain* simulated, RunListener& listener,
                      const RunControl& control) {
    return Runner(commands, bench, simulated, listener, control).Run();
}

}  // namespace kld::cli
