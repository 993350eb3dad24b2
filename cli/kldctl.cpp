#include "cli/kldctl.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

#include "bench_core/bench_session.h"
#include "cli/chain_access.h"
#include "cli/options.h"
#include "cli/reports.h"
#include "cli/runner.h"
#include "cli/saved_settings.h"
#include "cli/script.h"
#include "protocol/wire.h"

namespace kld::cli {
namespace {

// What a command line asks to run: a script, or one command of its own.
struct Job {
    bool isScript = false;
    std::string name;  // the script's name in messages and reports
    std::vector<Command> commands;
};

std::string SystemReason() { return std::generic_category().message(errno); }

// The real parallel ports a run may reach: the system's, or the ones a caller gives.
struct RealPorts {
    bool system = true;
    ParallelPorts* given = nullptr;
};

class Invocation {
public:
    Invocation(std::istream& in, std::ostream& out, std::ostream& err)
        : in_(in), out_(out), err_(err) {}

    int Run(const Options& options, RealPorts ports, const std::filesystem::path& settingsFile);

private:
    ChainSettings Settings(const Options& options, const std::filesystem::path& settingsFile);
    std::optional<Job> Prepare(const Options& options, int drivers);
    // Tells what the selection decided; false when the run cannot go on.
    bool Told(const BenchSession& bench, const PortDecision& selection);
    bool NeedsMissingChain(const Job& job);
    int Execute(const Options& options, const Job& job, BenchSession& bench);

    void Error(const std::string& message) { err_ << "kldctl: " << message << '\n'; }

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

int Invocation::Run(const Options& options, RealPorts ports,
                    const std::filesystem::path& settingsFile) {
    switch (options.action) {
        case Options::Action::Help:
            out_ << Usage();
            return kStatusDone;
        case Options::Action::Version:
            out_ << VersionText() << '\n';
            return kStatusDone;
        case Options::Action::Error:
            Error(options.error);
            err_ << "Try \"kldctl --help\" for the commands and options.\n";
            return kStatusUsage;
        case Options::Action::Command:
            break;
    }
    const ChainSettings settings = Settings(options, settingsFile);
    const std::optional<Job> job = Prepare(options, settings.drivers);
    if (!job) {
        return kStatusUsage;
    }
    std::unique_ptr<BenchSession> bench;
    try {
        bench = ports.system ? std::make_unique<BenchSession>(options.bench)
                             : std::make_unique<BenchSession>(options.bench, ports.given);
    } catch (const PortError& error) {
        Error(error.what());
        return kStatusPortFailed;
    }
    ChainSetup& setup = bench->Setup();
    setup.SetPortBase(settings.portBase);
    setup.SetFast(!settings.paced);
    setup.SetDrivers(settings.drivers);
    if (!Told(*bench, bench->Connect())) {
        return kStatusPortFailed;
    }
    if (!bench->Simulated() && NeedsMissingChain(*job)) {
        return kStatusUsage;
    }
    return Execute(options, *job, *bench);
}

bool Invocation::Told(const BenchSession& bench, const PortDecision& selection) {
    if (bench.FixedPortName()) {
        return true;
    }
    if (bench.Choice() == PortMode::Lpt && !selection.message.empty()) {
        Error(selection.message);
        return false;
    }
    if (bench.Choice() == PortMode::Auto && selection.simulated) {
        // A script meant for the board must not pass on the simulation unnoticed.
        std::string note =
            !selection.message.empty() ? selection.message
            : !selection.absence.empty()
                ? selection.absence
                : "There is no parallel port at " + wire::PortName(bench.Setup().PortBase()) + ".";
        note +=
            " The simulated chain stands in. Give --port lpt to insist on the real port, or "
            "--port sim to choose the simulated chain.";
        Error(note);
    }
    return true;
}

ChainSettings Invocation::Settings(const Options& options,
                                   const std::filesystem::path& settingsFile) {
    ChainSettings settings;
    if (!options.portBase || !options.drivers || !options.paced) {
        std::string note;
        settings = ReadSavedSettings(settingsFile, note);
        if (!note.empty()) {
            Error(note);
        }
    }
    settings.portBase = options.portBase.value_or(settings.portBase);
    settings.drivers = options.drivers.value_or(settings.drivers);
    settings.paced = options.paced.value_or(settings.paced);
    return settings;
}

std::optional<Job> Invocation::Prepare(const Options& options, int drivers) {
    const std::vector<std::string_view>& words = options.command;
    if (words[0] != "run") {
        if (!options.junitPath.empty()) {
            Error("--junit reports the expectations of a script: kldctl --junit FILE run SCRIPT");
            return std::nullopt;
        }
        std::string error;
        std::optional<Command> command = ParseCommandLineCommand(words, drivers, error);
        if (!command) {
            Error(error);
            return std::nullopt;
        }
        return Job{false, "", {std::move(*command)}};
    }
    if (words.size() != 2) {
        Error("run takes one SCRIPT, a file or - for standard input");
        return std::nullopt;
    }
    Job job{true, words[1] == "-" ? "<stdin>" : std::string(words[1]), {}};
    std::ostringstream text;
    if (words[1] == "-") {
        text << in_.rdbuf();
    } else {
        std::ifstream file{std::string(words[1]), std::ios::binary};
        if (!file) {
            Error("the script " + job.name + " cannot be read: " + SystemReason() + ".");
            return std::nullopt;
        }
        text << file.rdbuf();
    }
    Script script = ParseScript(text.view(), drivers);
    for (const ScriptError& error : script.errors) {
        err_ << Describe(job.name, error) << '\n';
    }
    if (!script.errors.empty()) {
        return std::nullopt;
    }
    job.commands = std::move(script.commands);
    return job;
}

// show and display read the simulated chain's registers; a real chain cannot tell.
bool Invocation::NeedsMissingChain(const Job& job) {
    bool missing = false;
    for (const Command& command : job.commands) {
        if (command.NeedsSimulatedChain()) {
            err_ << Describe(job.name,
                             {command.line, command.text.substr(0, command.text.find(' ')) +
                                                " needs the simulated chain (--port sim); the real "
                                                "port cannot tell what the digits show"})
                 << '\n';
            missing = true;
        }
    }
    return missing;
}

int Invocation::Execute(const Options& options, const Job& job, BenchSession& bench) {
    // Opened before the first frame, so that a report that cannot be written sends nothing.
    std::ofstream junitFile;
    if (!options.junitPath.empty()) {
        junitFile.open(options.junitPath, std::ios::binary | std::ios::trunc);
        if (!junitFile) {
            Error("the JUnit report " + options.junitPath + " cannot be created: " +
                  SystemReason() + ". Choose a file in a writable folder.");
            return kStatusUsage;
        }
    }
    try {
        bench.OpenCapture();
    } catch (const std::runtime_error& error) {
        Error(error.what());
        return kStatusPortFailed;
    }
    // Said once, when it happens; the script goes on without the recording.
    bench.SetCaptureProblemListener([this](const std::string& problem) { Error(problem); });
    const std::unique_ptr<ChainAccess> access = MakeBenchAccess(bench);

    std::optional<TapReport> tap;
    std::optional<JUnitReport> junit;
    PlainOutput plain(out_);
    std::vector<RunListener*> listeners;
    if (job.isScript) {
        int expectations = 0;
        for (const Command& command : job.commands) {
            expectations += command.IsExpectation() ? 1 : 0;
        }
        listeners.push_back(&tap.emplace(out_, expectations));
        if (junitFile.is_open()) {
            listeners.push_back(&junit.emplace(job.name, job.commands));
        }
    } else {
        listeners.push_back(&plain);
    }
    ListenerGroup listener(listeners);
    const RunResult result = RunCommands(
        job.commands, *access, bench.Simulated() ? &bench.SimulatedChain() : nullptr, listener);

    int status = result.failed > 0 ? kStatusExpectationFailed : kStatusDone;
    // kldctl probe says by its status whether any driver answered.
    if (!job.isScript && result.probed &&
        result.probed->outcome != ChainCheckResult::Outcome::Answer) {
        status = kStatusExpectationFailed;
    }
    if (result.portFailure) {
        Error(*result.portFailure);
        status = kStatusPortFailed;
    }
    if (!bench.CloseCapture()) {
        status = kStatusPortFailed;
    }
    if (junit) {
        junit->Write(junitFile);
        junitFile.close();
        if (!junitFile) {
            Error("the JUnit report " + options.junitPath +
                  " could not be written in full: " + SystemReason() + ".");
            status = kStatusPortFailed;
        }
    }
    out_.flush();
    return status;
}

}  // namespace

int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& settingsFile) {
    return Invocation(in, out, err).Run(ParseOptions(arguments), {}, settingsFile);
}

int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, ParallelPorts* ports, const std::filesystem::path& settingsFile) {
    return Invocation(in, out, err).Run(ParseOptions(arguments), {false, ports}, settingsFile);
}

}  // namespace kld::cli
