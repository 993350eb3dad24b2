#include "cli/runner.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "cli/display_text.h"
#include "ports/port_io.h"

namespace kld::cli {
namespace {

using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// A sleep looks for a stop request this often.
constexpr auto kSleepSlice = std::chrono::milliseconds(10);

// Checked before the run: a script that needs the simulated chain has none.
sim::DriverChain& Simulated(sim::DriverChain* simulated) {
    if (simulated == nullptr) {
        throw std::logic_error("show and display need the simulated chain");
    }
    return *simulated;
}

// What an expectation on the check compares: the number of drivers that answered, or why
// none did.
std::string AnsweringText(const ChainCheckResult& result) {
    switch (result.outcome) {
        case ChainCheckResult::Outcome::Answer:
            return std::to_string(result.drivers);
        case ChainCheckResult::Outcome::NoAnswer:
            return std::string("0 (DOUT stays ") + (result.doutHigh ? "high)" : "low)");
        case ChainCheckResult::Outcome::Garbled:
            break;
    }
    return "0 (garbled)";
}

class Runner {
public:
    Runner(const std::vector<Command>& commands, BenchSession& bench, sim::DriverChain* simulated,
           RunListener& listener, const RunControl& control)
        : commands_(commands),
          bench_(bench),
          simulated_(simulated),
          listener_(listener),
          control_(control),
          waitsAfter_(commands.size() + 1) {
        // The streams and sleeps still to come: the least time the run takes from there.
        for (std::size_t i = commands.size(); i-- > 0;) {
            const bool waits = commands[i].kind == Command::Kind::Stream ||
                               commands[i].kind == Command::Kind::Sleep;
            waitsAfter_[i] = waitsAfter_[i + 1] + (waits ? commands[i].duration : nanoseconds{});
        }
    }

    RunResult Run() {
        for (current_ = 0; current_ < commands_.size(); ++current_) {
            const Command& command = commands_[current_];
            if (current_ == 0 && StopRequested()) {
                Stop(command, RunEnd::Stopped, stopReason_);
                break;
            }
            try {
                RunOne(command);
            } catch (const PortError& error) {
                Stop(command, RunEnd::PortFailed, error.what());
                break;
            }
            if (StopRequested()) {
                Stop(command, RunEnd::Stopped, stopReason_);
                break;
            }
        }
        return result_;
    }

private:
    void RunOne(const Command& command) {
        switch (command.kind) {
            case Command::Kind::Drivers:
                bench_.Setup().SetDrivers(command.drivers);
                if (simulated_ != nullptr) {
                    simulated_->SetDrivers(command.drivers);
                }
                return;
            case Command::Kind::Write:
                bench_.WriteTo(command.driver, command.address, command.value);
                Sent(1, {});
                return;
            case Command::Kind::Read: {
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
                const sim::DriverChain& drivers = Simulated(simulated_);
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
                const Clock::time_point start = Clock::now();
                const std::string shown = DisplayText(Simulated(simulated_).driver(command.driver));
                Report(command, shown == command.displayText, "\"" + command.displayText + "\"",
                       "\"" + shown + "\"", start);
                return;
            }
        }
    }

    void Report(const Command& command, bool passed, std::string expected, std::string got,
                Clock::time_point start) {
        result_.failed += passed ? 0 : 1;
        listener_.Checked(command,
                          {passed, std::move(expected), std::move(got), Clock::now() - start});
    }

    void Stream(const Command& command) {
        const Clock::time_point start = Clock::now();
        const std::uint64_t framesBefore = frames_;
        const std::uint64_t frames = bench_.StreamNoOps(command.duration, [&](std::uint64_t sent) {
            frames_ = framesBefore + sent;
            return GoOn(command.duration - (Clock::now() - start));
        });
        frames_ = framesBefore + frames;
        listener_.Streamed(command, {frames, Clock::now() - start});
    }

    void Sleep(nanoseconds duration) {
        const Clock::time_point end = Clock::now() + duration;
        for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
            if (!GoOn(end - now)) {
                return;
            }
            std::this_thread::sleep_for(std::min<nanoseconds>(end - now, kSleepSlice));
        }
    }

    void Sent(std::uint64_t frames, nanoseconds left) {
        frames_ += frames;
        ShowProgress(left);
    }

    // Between two frames of a stream or two slices of a sleep: `left` of it to go.
    bool GoOn(nanoseconds left) {
        ShowProgress(left);
        return !StopRequested();
    }

    void ShowProgress(nanoseconds leftOfCurrent) {
        if (control_.progress == nullptr || !control_.progress->Due()) {
            return;
        }
        const Command& command = commands_[current_];
        const std::string where = command.line > 0
                                      ? "line " + std::to_string(command.line) + " (command " +
                                            std::to_string(current_ + 1) + " of " +
                                            std::to_string(commands_.size()) + ")"
                                      : command.text;
        control_.progress->Update(
            where, frames_, std::max(leftOfCurrent, nanoseconds{}) + waitsAfter_[current_ + 1]);
    }

    bool StopRequested() {
        if (stopReason_.empty() && control_.stopReason) {
            stopReason_ = control_.stopReason();
        }
        return !stopReason_.empty();
    }

    void Stop(const Command& command, RunEnd end, std::string reason) {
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
    std::uint64_t frames_ = 0;
    std::string stopReason_;
    RunResult result_;
};

}  // namespace

RunResult RunCommands(const std::vector<Command>& commands, BenchSession& bench,
                      sim::DriverChain* simulated, RunListener& listener,
                      const RunControl& control) {
    return Runner(commands, bench, simulated, listener, control).Run();
}

}  // namespace kld::cli
