#include "cli/runner.h"

#include <stdexcept>
#include <thread>

#include "cli/display_text.h"
#include "ports/port_io.h"

namespace kld::cli {
namespace {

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

void RunOne(const Command& command, ChainAccess& chain, sim::DriverChain* simulated,
            RunListener& listener, RunResult& result) {
    switch (command.kind) {
        case Command::Kind::Drivers:
            chain.SetChainLength(command.drivers);
            if (simulated != nullptr) {
                simulated->FollowSetup(command.drivers);
            }
            return;
        case Command::Kind::Write:
            chain.Write(command.driver, command.address, command.value);
            return;
        case Command::Kind::Read: {
            const std::uint8_t value = chain.Read(command.driver, command.address);
            if (!command.expects) {
                listener.Value(command, value);
                return;
            }
            const bool passed = value == command.value;
            result.failed += passed ? 0 : 1;
            listener.Checked(command, passed, HexText(command.value), HexText(value));
            return;
        }
        case Command::Kind::Stream:
            chain.StreamNoOps(command.duration);
            return;
        case Command::Kind::Sleep:
            std::this_thread::sleep_for(command.duration);
            return;
        case Command::Kind::Show: {
            const sim::DriverChain& drivers = Simulated(simulated);
            std::vector<std::string> lines;
            for (int number = 1; number <= drivers.Length(); ++number) {
                lines.push_back(ShowLine(number, drivers.driver(number)));
            }
            listener.Shown(command, lines);
            return;
        }
        case Command::Kind::Probe: {
            const ChainCheckResult checked = chain.CheckChain();
            result.probed = checked;
            if (!command.expects) {
                listener.Shown(command, {ChainCheckText(checked, chain.ChainLength())});
                return;
            }
            const bool answered = checked.outcome == ChainCheckResult::Outcome::Answer;
            const bool passed = command.answering == (answered ? checked.drivers : 0);
            result.failed += passed ? 0 : 1;
            listener.Checked(command, passed, std::to_string(command.answering),
                             AnsweringText(checked));
            return;
        }
        case Command::Kind::Identify:
            chain.Identify();
            listener.Shown(command, {IdentifyNote()});
            return;
        case Command::Kind::Display: {
            const std::string shown = DisplayText(Simulated(simulated).driver(command.driver));
            const bool passed = shown == command.displayText;
            result.failed += passed ? 0 : 1;
            listener.Checked(command, passed, "\"" + command.displayText + "\"",
                             "\"" + shown + "\"");
            return;
        }
    }
}

}  // namespace

RunResult RunCommands(const std::vector<Command>& commands, ChainAccess& chain,
                      sim::DriverChain* simulated, RunListener& listener) {
    RunResult result;
    for (const Command& command : commands) {
        try {
            RunOne(command, chain, simulated, listener, result);
        } catch (const PortError& error) {
            result.portFailure = error.what();
            listener.Stopped(command, error.what());
            break;
        }
    }
    return result;
}

}  // namespace kld::cli
