#include "cli/kldctl.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "bench_core/bench_session.h"
#include "bench_core/selection_report.h"
#include "capture/decode_line.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/reports.h"
#include "cli/run_files.h"
#include "cli/run_record.h"
#include "cli/runner.h"
#include "cli/saved_settings.h"
#include "cli/script.h"
#include "cli/system.h"
#include "protocol/wire.h"
#include "results/record_views.h"
#include "results/sha256.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

// A script with a thousand faults names the first few: the rest are alike.
constexpr std::size_t kFaultsNamed = 20;

// The port as the record names it: the adapter, the simulated chain, or the parallel port
// and its address.
std::string PortText(const BenchSession& bench) {
    if (const std::optional<std::string> fixed = bench.FixedPortName()) {
        return *fixed;
    }
    return bench.Simulated() ? "sim" : "lpt " + wire::PortName(bench.Setup().PortBase());
}

// The port as --port asks for it, before the bench is opened.
std::string RequestedPortText(const PortRequest& port) {
    if (port.adapter) {
        return port.adapter->name;
    }
    switch (port.choice) {
        case PortMode::Sim:
            return "sim";
        case PortMode::Auto:
            return "auto";
        case PortMode::Lpt:
            break;
    }
    return "lpt";
}

// What a command line asks to run: a script, or one command of its own.
struct Job {
    bool isScript = false;
    std::string name;  // the script's name in messages and reports
    std::vector<Command> commands;
    std::string text;  // the script's bytes, hashed only when the run is put on record
};

// A run that ends before its first frame: its status, and what its reports say.
struct Refusal {
    int status = kStatusUsage;
    std::string kind;  // "usage", "script", "port", "capture", "store", "interrupted"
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
    // Without a job, `refusal` says why; a script with faults leaves in `readable` the
    // commands of the lines that could be read, for the reports' plan.
    std::optional<Job> Prepare(const Options& options, int drivers, Refusal& refusal,
                               Job& readable);
    std::optional<Refusal> ScriptFaults(const std::string& scriptName,
                                        const std::vector<ScriptError>& errors);
    std::string SelectionFailure(const BenchSession& bench, const PortDecision& selection);
    int Execute(const Options& options, const Job& job, BenchSession& bench);
    std::string StopReason();
    int ShowRecord(const Options& options);
    std::optional<Refusal> NameUnit(const Options& options);
    std::optional<Refusal> OpenRecord(const Options& options, const Job& job, int drivers);
    std::string Outcome(int status, RunEnd end) const;

    void Error(const std::string& message) {
        err_ << "kldctl: " << ControlsEscaped(message) << '\n';
    }

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    const RunEnvironment& environment_;
    std::optional<ScriptReports> reports_;  // for run
    std::string portNote_;       // what --port auto chose, or what an adapter's caution says
    TakenValues settingsTaken_;  // what the run takes from the settings file
    std::string settingsText_;   // and how it says so
    bool captureTest_ = false;   // run with --capture: the capture is a test
    std::string unit_;           // the unit under test, when the run names one
    std::optional<RunRecorder> recorder_;
    std::string recordNote_;  // why this run records nothing though it was not told so
};

// The options that only some commands take, and the refusal of any other command.
struct CommandOption {
    bool (*given)(const Options&);
    bool (*takenBy)(std::string_view command);
    std::string_view refusal;
};

bool ForRun(std::string_view command) { return command == "run"; }
bool ForRecord(std::string_view command) { return command == "history" || command == "yield"; }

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
    {[](const Options& o) { return !o.unit.empty(); },
     [](std::string_view command) { return command == "run" || command == "history"; },
     "--unit names the unit a script tests, or whose runs history lists: kldctl --unit SERIAL "
     "run SCRIPT"},
    {[](const Options& o) { return o.results.has_value(); },
     [](std::string_view command) { return ForRun(command) || ForRecord(command); },
     "--results names the store that run records to and history and yield read: kldctl "
     "--results FILE run SCRIPT"},
    {[](const Options& o) { return o.format != "text"; }, ForRecord,
     "--format says how history and yield show the record: kldctl --format json history"},
    {[](const Options& o) { return !o.script.empty() || !o.since.empty(); }, ForRecord,
     "--script and --since choose the runs history and yield read: kldctl --since 2026-12-01 "
     "yield"},
    {[](const Options& o) { return o.limit.has_value(); },
     [](std::string_view command) { return command == "history"; },
     "--limit says how many runs history lists: kldctl --limit 20 history"},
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
    if (ForRecord(words[0])) {
        return ShowRecord(options);
    }
    captureTest_ = isRun && !options.bench.capturePath.empty();
    const ChainSetup settings = Settings(options, settingsFile);
    Refusal refusal;
    Job readable;
    const std::optional<Job> job = Prepare(options, settings.Drivers(), refusal, readable);
    if (!job) {
        return Refuse(refusal, &readable);
    }
    if (job->isScript) {
        // Both before the bench is opened: nothing is sent for a run that cannot be named
        // or put on record.
        if (std::optional<Refusal> refused = NameUnit(options)) {
            return Refuse(*refused, &*job);
        }
        if (std::optional<Refusal> refused = OpenRecord(options, *job, settings.Drivers())) {
            return Refuse(*refused, &*job);
        }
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
    const SelectionReport report = ReportSelection(bench, selection);
    portNote_ = report.note;
    if (!report.said.empty()) {
        Error(report.said);
    }
    return report.failure;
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
    for (const OfferedPort& port : StandingPorts()) {
        out_ << port.description << ": --port " << port.portText << "\n";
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
    if (recorder_) {
        if (const std::string problem = recorder_->Finish("error"); !problem.empty()) {
            Error(problem);
        }
    }
    return refusal.status;
}

// The window's settings file, where the command line leaves something open and
// --no-settings does not turn it away; then what the command line gives. What the run takes
// from the file is said: a JUnit property each, and a line for the run's TAP or, without
// one, on standard error.
ChainSetup Invocation::Settings(const Options& options, const std::filesystem::path& settingsFile) {
    ChainSetup settings;
    if (!options.noSettings && (!options.portBase || !options.drivers || !options.paced)) {
        const SavedSettings saved = ApplySavedSettings(settingsFile, settings);
        if (!saved.problem.empty()) {
            Error(saved.problem);
        }
        if (saved.port && !options.portBase) {
            settingsTaken_.emplace_back("port", wire::PortName(settings.PortBase()));
        }
        if (saved.drivers && !options.drivers) {
            settingsTaken_.emplace_back("drivers", std::to_string(settings.Drivers()));
        }
        if (saved.pace && !options.paced) {
            settingsTaken_.emplace_back("pace", settings.Paced() ? "slow" : "fast");
        }
    }
    if (!settingsTaken_.empty()) {
        const std::filesystem::path file = std::filesystem::absolute(settingsFile);
        settingsText_ = TakenSettingsText(file, settingsTaken_);
        if (reports_) {
            reports_->Property("settings", file.string());
            for (const auto& [name, value] : settingsTaken_) {
                reports_->Property("settings." + name, value);
            }
        }
        if (options.command.empty() || options.command[0] != "run") {
            Error(settingsText_);
        }
    }
    settings.SetPortBase(options.portBase.value_or(settings.PortBase()));
    settings.SetDrivers(options.drivers.value_or(settings.Drivers()));
    settings.SetPaced(options.paced.value_or(settings.Paced()));
    return settings;
}

std::optional<Job> Invocation::Prepare(const Options& options, int drivers, Refusal& refusal,
                                       Job& readable) {
    const std::vector<std::string_view>& words = options.command;
    const std::chrono::milliseconds stepHold = options.stepHold.value_or(kDefaultStepHold);
    if (words[0] != "run") {
        std::string error;
        std::optional<Command> command = ParseCommandLineCommand(words, drivers, error, stepHold);
        if (!command) {
            refusal = {kStatusUsage, "usage", error, {}};
            return std::nullopt;
        }
        return Job{false, "", {std::move(*command)}, {}};
    }
    if (words.size() != 2) {
        refusal = {
            kStatusUsage, "usage", "run takes one SCRIPT, a file or - for standard input", {}};
        return std::nullopt;
    }
    Job job{true, words[1] == "-" ? "<stdin>" : std::string(words[1]), {}, {}};
    ScriptText text =
        ReadScript(words[1], in_, environment_.inputFailure, [this] { return StopReason(); });
    if (!text.error.empty()) {
        refusal = text.interrupted ? Refusal{kStatusInterrupted, "interrupted", text.error, {}}
                                   : Refusal{kStatusUsage, "usage", text.error, {}};
        return std::nullopt;
    }
    Script script = ParseScript(text.text, drivers, stepHold);
    if (std::optional<Refusal> faults = ScriptFaults(job.name, script.errors)) {
        refusal = std::move(*faults);
        readable = Job{true, job.name, std::move(script.commands), {}};
        return std::nullopt;
    }
    job.commands = std::move(script.commands);
    job.text = std::move(text.text);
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

    if (job.isScript) {
        const std::string port = PortText(bench);
        reports_->NameRun(unit_, port);
        if (recorder_) {
            try {
                recorder_->Begin(port);
            } catch (const results::StoreError& error) {
                bench.CloseCapture();
                recorder_.reset();  // it cannot even say that the run did not start
                return Refuse({kStatusPortFailed, "store", error.what(), {}}, &job);
            }
        }
    }
    PlainOutput plain(out_);
    ListenerGroup listeners;
    listeners.Add(reports_ ? reports_->Begin(job.commands, captureTest_) : plain);
    // Last, so that a store lost at a test ends the run after the reports have it.
    if (recorder_) {
        listeners.Add(*recorder_);
    }
    RunListener& listener = listeners;
    if (reports_ && !portNote_.empty()) {
        reports_->Comment(portNote_);
    }
    if (reports_ && !recordNote_.empty()) {
        reports_->Comment(recordNote_);
    }
    if (reports_ && !settingsText_.empty()) {
        reports_->Comment(settingsText_);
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
    if (recorder_) {
        if (const std::string problem = recorder_->Finish(Outcome(status, result.end));
            !problem.empty()) {
            Error(problem);
            reports_->Comment("not on record: " + problem);
            status = status == kStatusInterrupted ? status : kStatusPortFailed;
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

// The default store's folder, made on first use.
std::optional<Refusal> MakeDefaultFolder(const std::string& store) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(store).parent_path();
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Refusal{kStatusPortFailed,
                       "store",
                       "the results store's folder " + PrintableText(folder.string()) +
                           " cannot be made: " + error.message() +
                           ". Give --results FILE in a folder you may write, or --results none "
                           "to record nothing.",
                       {}};
    }
    return std::nullopt;
}

// A run is on record as passed only when it ended well and every test passed.
std::string Invocation::Outcome(int status, RunEnd end) const {
    if (end == RunEnd::Stopped) {
        return "interrupted";
    }
    if (status == kStatusPortFailed) {
        return "error";
    }
    return status == kStatusDone && recorder_->AllPassed() ? "pass" : "fail";
}

// --unit: as given, or asked on the controlling terminal, where a scanner types it and
// presses Enter.
std::optional<Refusal> Invocation::NameUnit(const Options& options) {
    unit_ = options.unit;
    if (unit_ == "ask") {
        std::unique_ptr<Terminal> terminal =
            environment_.openTerminal ? environment_.openTerminal() : nullptr;
        if (!terminal) {
            return Refusal{kStatusUsage,
                           "usage",
                           "--unit ask asks on the terminal that controls kldctl, and there is "
                           "none; give the unit with --unit SERIAL",
                           {}};
        }
        unit_.clear();
        bool stop = false;
        const auto goOn = [this, &stop] { return !(stop = stop || !StopReason().empty()); };
        while (unit_.empty()) {
            terminal->Write("Unit under test (serial number): ");
            const std::optional<std::string> line = terminal->ReadLine(goOn);
            if (!line) {
                terminal->Write("\n");
                return stop ? Refusal{kStatusInterrupted, "interrupted", StopReason(), {}}
                            : Refusal{kStatusUsage,
                                      "usage",
                                      "--unit ask: the terminal closed before a unit was given",
                                      {}};
            }
            std::string typed = *line;
            if (!typed.empty() && typed.back() == '\r') {
                typed.pop_back();
            }
            if (const std::string fault = UnitFault(typed); !typed.empty() && !fault.empty()) {
                terminal->Write(ControlsEscaped(fault) + ".\n");
            } else {
                unit_ = typed;
            }
        }
    }
    if (reports_) {
        reports_->NameRun(unit_, RequestedPortText(options.bench.port));
    }
    return std::nullopt;
}

// The results store, opened before the bench: a run that cannot be put on record does not
// start. The default store's folder is made on first use.
std::optional<Refusal> Invocation::OpenRecord(const Options& options, const Job& job, int drivers) {
    const std::string text = options.results.value_or(environment_.defaultResults.value_or("none"));
    const results::StoreChoice choice = results::ChooseStore(text);
    if (choice.kind == results::StoreChoice::Kind::None) {
        return std::nullopt;
    }
    if (const std::string missing = results::StoresMissing(); !missing.empty()) {
        if (options.results) {
            return Refusal{kStatusUsage,
                           "usage",
                           "--results " + QuotedText(text) + ": " + missing +
                               ". Give --results none, or record with the Linux build of kldctl.",
                           {}};
        }
        recordNote_ = missing;
        return std::nullopt;
    }
    if (text.empty()) {
        return Refusal{kStatusPortFailed,
                       "store",
                       "the results store has no place: neither XDG_STATE_HOME nor HOME is set. "
                       "Set one, or give --results FILE, or --results none to record nothing.",
                       {}};
    }
    if (!options.results) {
        if (std::optional<Refusal> refused = MakeDefaultFolder(text)) {
            return refused;
        }
    }
    try {
        results::RunRecord run;
        run.unit = unit_;
        run.station = environment_.hostname;
        run.script =
            job.name == "<stdin>" ? job.name : std::filesystem::path(job.name).filename().string();
        run.scriptSha256 = results::Sha256Hex(job.text);
        run.port = RequestedPortText(options.bench.port);
        run.drivers = drivers;
        run.version = KLD_VERSION;
        recorder_.emplace(results::OpenStore(choice), std::move(run));
    } catch (const results::StoreError& error) {
        return Refusal{kStatusPortFailed, "store", error.what(), {}};
    }
    return std::nullopt;
}

// history and yield: the runs on record, as the options choose and show them.
int Invocation::ShowRecord(const Options& options) {
    if (options.command.size() != 1) {
        return Refuse({kStatusUsage,
                       "usage",
                       std::string(options.command[0]) + " takes no words, only options: kldctl " +
                           std::string(options.command[0]) + " --format json",
                       {}});
    }
    const std::string text = options.results.value_or(environment_.defaultResults.value_or("none"));
    const results::StoreChoice choice = results::ChooseStore(text);
    if (choice.kind == results::StoreChoice::Kind::None) {
        return Refuse({kStatusUsage,
                       "usage",
                       "there is no store to read: give --results FILE or a postgresql:// URI",
                       {}});
    }
    if (const std::string missing = results::StoresMissing(); !missing.empty()) {
        return Refuse({kStatusUsage, "usage", missing + ", and has none to read", {}});
    }
    if (text.empty()) {
        return Refuse({kStatusPortFailed,
                       "store",
                       "there is no default results store: neither XDG_STATE_HOME nor HOME is "
                       "set. Set one, or give --results FILE.",
                       {}});
    }
    const results::Format format = *results::ParseFormat(options.format);
    const bool history = options.command[0] == "history";
    if (!options.results) {
        if (std::optional<Refusal> refused = MakeDefaultFolder(text)) {
            return Refuse(*refused);
        }
    }
    try {
        // A station that never recorded has an empty history, not an error: the store is
        // made as a run would make it.
        const std::unique_ptr<results::ResultsStore> store = results::OpenStore(choice);
        results::RunFilter filter{history ? options.unit : "", options.script, options.since,
                                  history ? options.limit : std::nullopt};
        const std::vector<results::RunRecord> runs = store->Runs(filter);
        out_ << (history ? results::HistoryReport(runs, format)
                         : results::YieldReport(results::Yields(runs), format));
    } catch (const results::StoreError& error) {
        return Refuse({kStatusPortFailed, "store", error.what(), {}});
    }
    out_.flush();
    return kStatusDone;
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
