#include "cli/kldctl.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "bench_core/bench_session.h"
#include "capture/decode_line.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/reports.h"
#include "cli/run_files.h"
#include "cli/runner.h"
#include "cli/saved_settings.h"
#include "cli/script.h"
#include "cli/system.h"
#include "protocol/wire.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

// A script with a thousand faults names the first few: the rest are alike.
constexpr std::size_t kFaultsNamed = 20;

// What a command line asks to run: a script, or one command of its own.
struct Job {
    bool isScript = false;
    std::string name;  // the script's name in messages and reports
    std::vector<Command> commands;
};

// A run that ends before its first frame: its status, and what its reports say.
struct Refusal {
    int status = kStatusUsage;
    std::string kind;  // "usage", "script", "port", "capture", "interrupted"
    std::string reason;
    std::string details;
};

// The real parallel ports a run may reach: the system's, or the ones a caller gives.
struct RealPorts {
    bool system = true;
    ParallelPorts* given = nullptr;
};

class Invocation {
public:
    Invocation(std::istream& in, std::ostream& out, std::ostream& err,
               const RunEnvironment& environment)
        : in_(in), out_(out), err_(err), environment_(environment) {}

    int Run(const Options& options, RealPorts ports, const std::filesystem::path& settingsFile);

private:
    // `job`: what would have run, when it is known.
    int Refuse(const Refusal& refusal, const Job* job = nullptr);
    int ListPorts(const std::vector<std::string_view>& words);
    ChainSetup Settings(const Options& options, const std::filesystem::path& settingsFile);
    std::optional<Job> Prepare(const Options& options, int drivers, Refusal& refusal);
    std::optional<Refusal> ScriptFaults(const std::string& scriptName,
                                        const std::vector<ScriptError>& errors);
    std::string SelectionFailure(const BenchSession& bench, const PortDecision& selection);
    int Execute(const Options& options, const Job& job, BenchSession& bench);
    std::string StopReason();

    void Error(const std::string& message) {
        err_ << "kldctl: " << ControlsEscaped(message) << '\n';
    }

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    const RunEnvironment& environment_;
    std::optional<ScriptReports> reports_;  // for run
    std::string portNote_;      // what --port auto chose, or what an adapter's caution says
    bool captureTest_ = false;  // run with --capture: the capture is a test
};

// The options that only some commands take, and the refusal of any other command.
struct CommandOption {
    bool (*given)(const Options&);
    bool (*takenBy)(std::string_view command);
    std::string_view refusal;
};

bool ForRun(std::string_view command) { return command == "run"; }

constexpr CommandOption kCommandOptions[] = {
    {[](const Options& o) { return !o.junitPath.empty(); }, ForRun,
     "--junit reports the expectations of a script: kldctl --junit FILE run SCRIPT"},
    {[](const Options& o) { return o.answer.has_value(); }, ForRun,
     "--answer answers the questions of a script: kldctl --answer yes run SCRIPT"},
    {[](const Options& o) { return o.stopOnFail; }, ForRun,
     "--stop-on-fail ends a script at its first failed expectation: kldctl --stop-on-fail run "
     "SCRIPT"},
    {[](const Options& o) { return o.stepHold.has_value(); },
     [](std::string_view command) { return command == "pattern" || command == "run"; },
     "--step holds the steps of a pattern: kldctl --step MS pattern NAME, or kldctl --step MS "
     "run SCRIPT for the pattern lines that give no hold"},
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
        case Options::Action::Command:
            break;
    }
    const std::vector<std::string_view>& words = options.command;
    if (options.action == Options::Action::Command && words[0] == "ports") {
        return ListPorts(words);
    }
    const bool isRun = !words.empty() && words[0] == "run";
    const std::string script = isRun && words.size() == 2 ? std::string(words[1]) : "";
    // Before anything is opened for writing: no output may overwrite an input, and no
    // file is reached through another user's link.
    const FilesCheck files =
        CheckFiles({script, environment_.standardInput, options.bench.capturePath,
                    options.junitPath, settingsFile});
    // A JUnit report of an earlier run never survives one that does not start, whatever
    // stops it, unless this one is not kldctl's to write.
    if (isRun || files.junitWritable) {
        reports_.emplace(
            isRun ? &out_ : nullptr, files.junitWritable ? options.junitPath : "",
            JUnitReport::Origin{isRun ? (script == "-" ? "<stdin>" : script) : "kldctl",
                                environment_.hostname, LocalTimestamp()});
    }
    if (!files.refusal.empty()) {
        return Refuse({kStatusUsage, "usage", files.refusal, {}});
    }
    if (reports_) {
        if (const std::string problem = reports_->JUnitProblem(); !problem.empty()) {
            return Refuse({kStatusUsage, "usage", problem, {}});
        }
    }
    if (options.action == Options::Action::Error) {
        const int status = Refuse({kStatusUsage, "usage", options.error, {}});
        err_ << "Try \"kldctl --help\" for the commands and options.\n";
        return status;
    }
    for (const CommandOption& option : kCommandOptions) {
        if (option.given(options) && !option.takenBy(words[0])) {
            return Refuse({kStatusUsage, "usage", std::string(option.refusal), {}});
        }
    }
    captureTest_ = isRun && !options.bench.capturePath.empty();
    const ChainSetup settings = Settings(options, settingsFile);
    Refusal refusal;
    const std::optional<Job> job = Prepare(options, settings.Drivers(), refusal);
    if (!job) {
        return Refuse(refusal);
    }
    std::unique_ptr<BenchSession> bench;
    try {
        bench = ports.system
                    ? std::make_unique<BenchSession>(options.bench)
                    : std::make_unique<BenchSession>(options.bench, BenchMachine{ports.given});
    } catch (const PortTextError& error) {
        return Refuse({kStatusUsage, "usage", error.what(), {}}, &*job);
    } catch (const PortError& error) {
        return Refuse({kStatusPortFailed, "port", error.what(), {}}, &*job);
    }
    ChainSetup& setup = bench->Setup();
    setup.SetPortBase(settings.PortBase());
    setup.SetPaced(settings.Paced());
    setup.SetDrivers(settings.Drivers());
    if (const std::string failure = SelectionFailure(*bench, bench->Connect()); !failure.empty()) {
        return Refuse({kStatusPortFailed, "port", failure, {}}, &*job);
    }
    return Execute(options, *job, *bench);
}

// Says what the port selection decided; returns why the run cannot go on, or empty. Auto
// is asked for by name, and an adapter's caution by the user's insisting: both are said
// wherever the results go.
std::string Invocation::SelectionFailure(const BenchSession& bench, const PortDecision& selection) {
    if (bench.FixedPortName()) {
        portNote_ = bench.FixedPortCaution();
        if (!portNote_.empty()) {
            Error(portNote_ + ".");
        }
        return {};
    }
    if (bench.RequestedMode() == PortMode::Lpt) {
        return selection.message;
    }
    if (bench.RequestedMode() == PortMode::Auto) {
        const std::string base = wire::PortName(bench.Setup().PortBase());
        portNote_ = "--port auto chose " + (selection.simulated ? std::string("the simulated chain")
                                                                : "the parallel port " + base);
        std::string note;
        if (selection.simulated) {
            note = !selection.message.empty()   ? selection.message
                   : !selection.absence.empty() ? selection.absence
                                                : "There is no parallel port at " + base + ".";
            note +=
                " Give --port lpt to insist on the real port, or --port sim to choose the "
                "simulated chain.";
        }
        Error(portNote_ + (note.empty() ? "." : ": " + note));
    }
    return {};
}

// Every port and adapter the machine offers, each with the --port text that selects it.
int Invocation::ListPorts(const std::vector<std::string_view>& words) {
    if (words.size() != 1) {
        return Refuse({kStatusUsage, "usage", "ports takes no words: kldctl ports", {}});
    }
    const PortScan scan = environment_.scanPorts ? environment_.scanPorts() : ScanPorts();
    const auto list = [this](const std::string& heading, const std::vector<OfferedPort>& ports,
                             const std::string& none) {
        out_ << heading << ":\n";
        if (ports.empty()) {
            out_ << "  " << none << "\n";
        }
        for (const OfferedPort& port : ports) {
            std::string text = "--port " + port.portText;
            text.resize(std::max<std::size_t>(text.size() + 2, 36), ' ');
            out_ << "  " << text << port.description << "\n";
        }
    };
    for (const KindOffer& kind : scan.kinds) {
        list(kind.heading, kind.ports, kind.none);
    }
    for (const std::string& line : StandingPorts()) {
        out_ << line << "\n";
    }
    for (const std::string& note : scan.notes) {
        Error(note);
    }
    return kStatusDone;
}

// Says why on standard error and, for a script, in its reports.
int Invocation::Refuse(const Refusal& refusal, const Job* job) {
    if (refusal.kind != "script") {  // a script's faults are said line by line already
        Error(refusal.reason);
    }
    if (reports_) {
        reports_->NotStarted(refusal.kind, refusal.reason, refusal.details,
                             job != nullptr ? job->commands : std::vector<Command>{}, captureTest_);
        if (const std::string problem = reports_->Finish(); !problem.empty()) {
            Error(problem);
        }
    }
    return refusal.status;
}

// The window's settings file, where the command line leaves something open; then what the
// command line gives.
ChainSetup Invocation::Settings(const Options& options, const std::filesystem::path& settingsFile) {
    ChainSetup settings;
    if (!options.portBase || !options.drivers || !options.paced) {
        if (const std::string note = ApplySavedSettings(settingsFile, settings); !note.empty()) {
            Error(note);
        }
    }
    settings.SetPortBase(options.portBase.value_or(settings.PortBase()));
    settings.SetDrivers(options.drivers.value_or(settings.Drivers()));
    settings.SetPaced(options.paced.value_or(settings.Paced()));
    return settings;
}

std::optional<Job> Invocation::Prepare(const Options& options, int drivers, Refusal& refusal) {
    const std::vector<std::string_view>& words = options.command;
    const std::chrono::milliseconds stepHold = options.stepHold.value_or(kDefaultStepHold);
    if (words[0] != "run") {
        std::string error;
        std::optional<Command> command = ParseCommandLineCommand(words, drivers, error, stepHold);
        if (!command) {
            refusal = {kStatusUsage, "usage", error, {}};
            return std::nullopt;
        }
        return Job{false, "", {std::move(*command)}};
    }
    if (words.size() != 2) {
        refusal = {
            kStatusUsage, "usage", "run takes one SCRIPT, a file or - for standard input", {}};
        return std::nullopt;
    }
    Job job{true, words[1] == "-" ? "<stdin>" : std::string(words[1]), {}};
    const ScriptText text =
        ReadScript(words[1], in_, environment_.inputFailure, [this] { return StopReason(); });
    if (!text.error.empty()) {
        refusal = text.interrupted ? Refusal{kStatusInterrupted, "interrupted", text.error, {}}
                                   : Refusal{kStatusUsage, "usage", text.error, {}};
        return std::nullopt;
    }
    Script script = ParseScript(text.text, drivers, stepHold);
    if (std::optional<Refusal> faults = ScriptFaults(job.name, script.errors)) {
        refusal = std::move(*faults);
        return std::nullopt;
    }
    job.commands = std::move(script.commands);
    return job;
}

// Every fault on standard error, the first few in the reports.
std::optional<Refusal> Invocation::ScriptFaults(const std::string& scriptName,
                                                const std::vector<ScriptError>& errors) {
    if (errors.empty()) {
        return std::nullopt;
    }
    Refusal refusal{kStatusUsage, "script", {}, {}};
    for (std::size_t i = 0; i < errors.size() && i < kFaultsNamed; ++i) {
        const std::string line = Describe(scriptName, errors[i]);
        Error(line);
        refusal.details += line + '\n';
    }
    if (errors.size() > kFaultsNamed) {
        const std::string more = PrintableText(scriptName, kFileNameLimit) + ": " +
                                 std::to_string(errors.size() - kFaultsNamed) +
                                 " more lines have faults";
        Error(more);
        refusal.details += more + '\n';
    }
    refusal.reason = "the script has faults; the first: " + Describe(scriptName, errors[0]);
    return refusal;
}

std::string Invocation::StopReason() {
    std::string reason = environment_.stopReason ? environment_.stopReason() : std::string();
    if (reason.empty() && !out_) {
        reason = "standard output cannot be written";
    }
    return reason;
}

// The chain's length through the whole job, or none when a drivers line changed it.
std::optional<int> ChainLength(const Job& job, int drivers) {
    for (const Command& command : job.commands) {
        if (command.kind == Command::Kind::Drivers && command.drivers != drivers) {
            return std::nullopt;
        }
    }
    return drivers;
}

int Invocation::Execute(const Options& options, const Job& job, BenchSession& bench) {
    const int drivers = bench.Setup().Drivers();
    try {
        bench.OpenCapture();
    } catch (const std::runtime_error& error) {
        return Refuse({kStatusPortFailed, "capture", error.what(), {}}, &job);
    }
    // Said once, when it happens; the script goes on without the recording.
    bench.SetCaptureProblemListener([this](const std::string& problem) { Error(problem); });

    PlainOutput plain(out_);
    RunListener& listener = reports_ ? reports_->Begin(job.commands, captureTest_) : plain;
    if (reports_ && !portNote_.empty()) {
        reports_->Comment(portNote_);
    }
    Progress progress(err_, environment_.terminal);
    TerminalOperator atTerminal(environment_.openTerminal,
                                [this](const std::string& note) { Error(note); });
    FixedAnswers fixed(options.answer.value_or(false));
    Operator& answers = options.answer ? static_cast<Operator&>(fixed) : atTerminal;
    const RunResult result = RunCommands(
        job.commands, bench, bench.Simulated() ? &bench.SimulatedChain() : nullptr, listener,
        {[this] { return StopReason(); }, &progress, &answers, options.stopOnFail});
    progress.Clear();

    int status = result.failed > 0 ? kStatusExpectationFailed : kStatusDone;
    // kldctl probe says by its status whether the chain is as long as the bench is set up
    // for: a module missing, one too many or a chain that does not answer fails it.
    if (!job.isScript && result.probed &&
        !(result.probed->outcome == ChainCheckResult::Outcome::Answer &&
          result.probed->drivers == bench.Setup().Drivers())) {
        status = kStatusExpectationFailed;
    }
    if (result.end == RunEnd::PortFailed) {
        Error(result.reason);
        status = kStatusPortFailed;
    } else if (result.end == RunEnd::Stopped) {
        Error(result.reason +
              (job.isScript ? " at line " + std::to_string(result.stoppedAt->line)
                            : " during " + result.stoppedAt->text) +
              "; the frame in progress was completed.");
        status = kStatusInterrupted;
    }
    if (!bench.CloseCapture() && status != kStatusInterrupted) {
        status = kStatusPortFailed;
    }
    if (reports_ && captureTest_) {
        reports_->CaptureChecked(bench.CaptureProblem());
        // Nothing may follow a bail-out, which ends what TAP readers read.
        if (result.end == RunEnd::Finished) {
            reports_->Comment("decode with: " + SigrokDecodeLine(options.bench.capturePath,
                                                                 ChainLength(job, drivers)));
        }
    }
    if (reports_) {
        if (const std::string problem = reports_->Finish(); !problem.empty()) {
            Error(problem);
            status = status == kStatusInterrupted ? status : kStatusPortFailed;
        }
    }
    out_.flush();
    return status;
}

}  // namespace

int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& settingsFile,
        const RunEnvironment& environment) {
    return Invocation(in, out, err, environment).Run(ParseOptions(arguments), {}, settingsFile);
}

int Run(const std::vector<std::string_view>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, ParallelPorts* ports, const std::filesystem::path& settingsFile,
        const RunEnvironment& environment) {
    return Invocation(in, out, err, environment)
        .Run(ParseOptions(arguments), {false, ports}, settingsFile);
}

}  // namespace kld::cli
