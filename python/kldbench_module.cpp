// The bench as the Python module kldbench: a thin layer over BenchSession that opens it as
// kldctl does, with kldctl's texts and names, and Python's habits around it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "bench_core/bench_session.h"
#include "bench_core/selection_report.h"
#include "chain_sim/display_text.h"
#include "cli/runner.h"
#include "cli/script.h"
#include "ports/port_scan.h"
#include "protocol/register_names.h"
#include "protocol/wire.h"
#include "serial_link/chain_check.h"

namespace py = pybind11;

namespace kld::python {
namespace {

// The longest stream, as scripts allow it.
constexpr double kLongestStreamSeconds = 3600;
// How often a run with the GIL released asks Python whether a signal came: often enough
// that Ctrl-C is felt at once, rarely enough that a stream of frames does not slow down.
constexpr auto kSignalCheckEvery = std::chrono::milliseconds(10);

// Raised where only the simulated chain can answer.
class NotSimulated : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Needs the GIL. error_already_set picks up the Python error set just before it, so the two
// statements belong together and in this order.
[[noreturn]] void RaiseOsError(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// Asked between two frames while the GIL is released: takes it back now and then to let
// Python run its signal handlers, and keeps the exception one of them raised (Ctrl-C's
// KeyboardInterrupt) for when the run has ended at that frame boundary.
class SignalWatch {
public:
    // Returns false from the first signal exception on, and stays false without asking Python
    // again. nextCheck_ starts at the clock's epoch, so the first call checks at once; after that,
    // calls within 10 ms of a check return without touching the GIL.
    bool GoOn() {
        const auto now = std::chrono::steady_clock::now();
        if (pending_ || now < nextCheck_) {
            return !pending_;
        }
        nextCheck_ = now + kSignalCheckEvery;
        const py::gil_scoped_acquire gil;
        // Python runs signal handlers in its main thread alone, so a run started from another
        // thread gets 0 here and goes on. When a handler raised, emplace() takes the exception out
        // of the interpreter, which leaves no error set while the run winds down.
        if (PyErr_CheckSignals() != 0) {
            pending_.emplace();
        }
        return !pending_;
    }
    // The same check in the form the command runner asks for: an empty text means go on, any other
    // text is the reason to stop.
    std::string StopReason() { return GoOn() ? std::string() : "interrupted"; }
    // With the GIL held: the exception a signal handler raised, if one did.
    void RaisePending() {
        // Called after Access has returned, when the GIL is held again and the bench is free for
        // other threads.
        if (pending_) {
            throw std::move(*pending_);
        }
    }

private:
    std::chrono::steady_clock::time_point nextCheck_{};
    std::optional<py::error_already_set> pending_;
};

// What a pattern says when it is done, as kldctl prints it.
class NoteListener final : public cli::RunListener {
public:
    // Runs inside Access, without the GIL, so it gathers plain C++ strings. Lines are joined with
    // a line break between them and none at the end.
    void Shown(const cli::Command&, const std::vector<std::string>& lines) override {
        for (const std::string& line : lines) {
            note += (note.empty() ? "" : "\n") + line;
        }
    }
    std::string note;
};

// The result of probe().
struct Probe {
    // At most one of drivers and dout is set. Both stay None when the answer was garbled or went
    // beyond the count, and then text alone tells what happened.
    std::optional<int> drivers;  // None: no driver answered
    bool matches = false;        // as many answered as the bench is set up for
    std::optional<bool> dout;    // the level DOUT kept when none answered (True: high)
    std::string text;            // kldctl's words for it

    // Leaves text out. Three drivers answering on a bench set to four give Probe(drivers=3,
    // matches=False, dout=None).
    std::string Repr() const {
        return "Probe(drivers=" + (drivers ? std::to_string(*drivers) : "None") +
               ", matches=" + (matches ? "True" : "False") +
               ", dout=" + (dout ? (*dout ? "True" : "False") : "None") + ")";
    }
};

// One entry of ports().
struct OfferedPortEntry {
    std::string kind;
    std::string port;
    std::string description;

    // Python's own repr quotes and escapes the texts, so this needs the GIL.
    std::string Repr() const {
        return "Port(kind=" + py::repr(py::str(kind)).cast<std::string>() +
               ", port=" + py::repr(py::str(port)).cast<std::string>() + ")";
    }
};

std::vector<OfferedPortEntry> Ports() {
    PortScan scan;
    std::vector<OfferedPort> standing;
    {
        // Looking for ports can take a while, so other Python threads run meanwhile. The results
        // are plain C++ values declared outside the block; entries and warnings are made after it,
        // with the GIL back.
        const py::gil_scoped_release release;
        scan = ScanPorts();
        standing = StandingPorts();
    }
    std::vector<OfferedPortEntry> entries;
    for (const KindOffer& kind : scan.kinds) {
        for (const OfferedPort& port : kind.ports) {
            entries.push_back({kind.heading, port.portText, port.description});
        }
    }
    for (const OfferedPort& port : standing) {
        // Standing ports come without a kind heading, so their description serves as the kind as
        // well.
        entries.push_back({port.description, port.portText, port.description});
    }
    for (const std::string& note : scan.notes) {
        PyErr_WarnEx(PyExc_RuntimeWarning, note.c_str(), 1);
    }
    return entries;
}

// "all" or a driver number, in Python's types.
using DriverArgument = std::variant<int, std::string>;
using RegisterArgument = std::variant<int, std::string>;

// Needs the GIL, so refusals that quote an argument are raised before Access gives it up.
std::string QuotedPython(const std::string& text) {
    return py::repr(py::str(text)).cast<std::string>();
}

// The bench's options read from Bench()'s arguments by the parser kldctl uses for the same
// texts, so that every value means and is refused as on kldctl's command line.
BenchOptions ReadOptions(const std::string& port, const std::optional<std::string>& capture,
                         const std::optional<std::variant<int, std::string>>& captureLimit) {
    std::vector<std::string> texts = {"--port", port};
    if (capture) {
        texts.insert(texts.end(), {"--capture", *capture});
    }
    if (captureLimit) {
        // A number becomes its decimal text, so 1000000 and "1000000" reach the parser as the same
        // option value.
        const auto* bytes = std::get_if<int>(&*captureLimit);
        texts.insert(texts.end(),
                     {"--capture-limit", bytes != nullptr ? std::to_string(*bytes)
                                                          : std::get<std::string>(*captureLimit)});
    }
    // These views point into the strings of texts: texts must be complete before this line and
    // stay unchanged until the parser has finished.
    const std::vector<std::string_view> arguments(texts.begin(), texts.end());
    OptionReader reader(arguments);
    BenchOptionParser parser;
    while (reader.AtOption()) {
        const std::string_view name = reader.Name();
        // Read takes the option's value from the reader as well, which moves the loop on. A
        // returned text is the refusal, and it becomes a ValueError.
        if (std::optional<std::string> refused = parser.Read(name, reader)) {
            throw py::value_error(*refused);
        }
    }
    if (std::optional<std::string> refused = parser.Finish()) {
        throw py::value_error(*refused);
    }
    return parser.Options();
}

// Holds one BenchSession from construction to Close and lets several Python threads share it.
// Methods check and convert their arguments with the GIL held, then do the port work through
// Access, and raise what needs Python objects after it. Once closed, a bench stays closed: Close,
// Closed, Exit and Repr still work, and the other public methods throw ValueError.
class Bench {
public:
    Bench(const std::string& port, int drivers, bool fast,
          const std::optional<std::string>& capture,
          const std::optional<std::variant<int, std::string>>& captureLimit) {
        // Checked before the session exists, so a bad count is refused without opening a port. The
        // result of SetDrivers below can therefore be ignored.
        if (drivers < 1 || drivers > wire::kMaxDrivers) {
            throw py::value_error(DriversText(drivers));
        }
        const BenchOptions options = ReadOptions(port, capture, captureLimit);
        SelectionReport report;
        {
            // Covers opening and connecting, which wait on the port. No lock is taken, because no
            // other thread can have this object before the constructor returns.
            const py::gil_scoped_release release;
            try {
                bench_ = std::make_unique<BenchSession>(options);
            } catch (const PortTextError& error) {
                // value_error carries a C++ string and becomes a Python exception once pybind11
                // translates it, so it can be thrown while the GIL is released.
                throw py::value_error(error.what());
            }
            ChainSetup& setup = bench_->Setup();
            // Pace and chain length are set before Connect, so they already hold for whatever the
            // connection sends.
            setup.SetPaced(!fast);
            setup.SetDrivers(drivers);
            report = ReportSelection(*bench_, bench_->Connect());
        }
        if (!report.failure.empty()) {
            // The session goes before the exception leaves, so the port is free again by the time
            // Python code handles the error and perhaps opens another bench.
            bench_.reset();
            throw PortError(report.failure);
        }
        if (!report.said.empty()) {
            PyErr_WarnEx(PyExc_UserWarning, report.said.c_str(), 1);
        }
        try {
            // Comes after the connection has succeeded, so a port that fails to open leaves no
            // capture file from this call. A file that cannot be created ends the bench too: the
            // caller gets an OSError and no half-opened object.
            bench_->OpenCapture();
        } catch (const std::runtime_error& error) {
            bench_.reset();
            RaiseOsError(error.what());
        }
    }

    Bench& Enter() {
        // Does no work on the session; it is there for Access's check, so that a with statement on
        // a closed bench fails at its start.
        Access([](BenchSession&) {});
        return *this;
    }
    // Takes the exception details Python passes and ignores them. It returns None, so an exception
    // from the with block goes on to the caller.
    void Exit(const py::args&) { Close(); }

    void Close() {
        // Kept as a C++ string because it is found while the GIL is released; the OSError is
        // raised below, after the block has let go of the bench and taken the GIL back.
        std::optional<std::string> problem;
        {
            const py::gil_scoped_release release;
            const std::lock_guard lock(mutex_);
            if (!bench_) {
                return;
            }
            if (!bench_->CloseCapture()) {
                problem = bench_->CaptureProblem().value_or("the capture could not be written");
            }
            // Reached whether or not the capture was written whole, so the port is released in
            // both cases and a second Close finds nothing to do.
            bench_.reset();
        }
        if (problem) {
            RaiseOsError(*problem);
        }
    }
    bool Closed() {
        // Waits for a running access of another thread, such as a stream, to finish. The GIL is
        // released for that wait, since the other thread may need it to check for signals.
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        return !bench_;
    }

    void Write(const DriverArgument& driver, const RegisterArgument& reg, int value) {
        // The arguments are converted here because their refusals quote them through Python. For
        // example, ("all", "intensity", 15) becomes kAllDrivers, address 0x0A and data 0x0F.
        const int number = DriverNumber(driver, true);
        const std::uint8_t address = Register(reg);
        const std::uint8_t data = Byte(value, "value");
        Access([&](BenchSession& bench) {
            // The range is checked under the same lock as the write, so another thread cannot
            // shorten the chain between the two.
            CheckDriver(bench, number);
            bench.WriteTo(number, address, data);
        });
    }

    int Read(const DriverArgument& driver, const RegisterArgument& reg) {
        // False refuses "all": one read returns one driver's value.
        const int number = DriverNumber(driver, false);
        const std::uint8_t address = Register(reg);
        return Access([&](BenchSession& bench) {
            CheckDriver(bench, number);
            return bench.ReadFrom(number, address);
        });
    }

    void NoOp() {
        Access([](BenchSession& bench) { bench.WriteNoOp(); });
    }

    std::uint64_t Stream(double seconds) {
        // Written as a negated range so that NaN, for which every comparison is false, is refused
        // along with 0, negative times and times above an hour.
        if (!(seconds > 0 && seconds <= kLongestStreamSeconds)) {
            throw py::value_error("seconds takes a time above 0 and up to " +
                                  std::to_string(static_cast<int>(kLongestStreamSeconds)) +
                                  ", not " + py::repr(py::float_(seconds)).cast<std::string>());
        }
        // 0.5 becomes 500000000 ns; the longest time, 3600 s, is 3.6e12 ns and far inside the
        // range of the 64-bit count.
        const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds));
        // Lives outside Access, because the exception it may hold is raised only after the bench
        // has been let go.
        SignalWatch watch;
        const std::uint64_t sent = Access([&](BenchSession& bench) {
            return bench.StreamNoOps(duration, [&watch](std::uint64_t) { return watch.GoOn(); });
        });
        // After Ctrl-C the exception replaces the return value, so the number of frames sent so
        // far is not reported.
        watch.RaisePending();
        return sent;
    }

    Probe ProbeChain() {
        return Access([](BenchSession& bench) {
            const ChainCheckResult result = bench.CheckChain();
            // The length the bench is set to, read under the same lock as the check, so that
            // matches and text compare against the same number.
            const int set = bench.Setup().Drivers();
            Probe probe;
            probe.text = ChainCheckText(result, set);
            switch (result.outcome) {
                case ChainCheckResult::Outcome::Answer:
                    probe.drivers = result.drivers;
                    probe.matches = result.drivers == set;
                    break;
                case ChainCheckResult::Outcome::NoAnswer:
                    probe.dout = result.doutHigh;
                    break;
                case ChainCheckResult::Outcome::Garbled:
                case ChainCheckResult::Outcome::BeyondCount:
                    break;
            }
            return probe;
        });
    }

    std::string Identify() {
        // The steps run under the lock; the note needs no session and is fetched after it.
        Access([](BenchSession& bench) { bench.Identify(); });
        return IdentifyNote();
    }

    // Through kldctl's own command and runner, so that the steps, the holds and the dark
    // display at the end are what `kldctl pattern` shows.
    std::string Pattern(const std::string& name, int stepMs) {
        const std::string hold = std::to_string(stepMs);
        // The number goes through kldctl's parser as text, so the limits are the ones scripts
        // have: 500 gives "500" and is taken, -1 gives "-1" and is refused.
        const std::optional<std::chrono::milliseconds> stepHold = cli::ParseMilliseconds(hold);
        if (!stepHold) {
            throw py::value_error("step_ms takes a whole number of milliseconds from 0 to " +
                                  std::to_string(cli::kMostMilliseconds) + ", not " + hold);
        }
        SignalWatch watch;
        NoteListener listener;
        const cli::RunResult result = Access([&](BenchSession& bench) {
            std::string error;
            // Parsed inside Access because it needs the chain's current length. An unknown pattern
            // name leaves error filled and becomes a ValueError before any command runs.
            const std::optional<cli::Command> command = cli::ParseCommandLineCommand(
                {"pattern", name}, bench.Setup().Drivers(), error, *stepHold);
            if (!command) {
                throw py::value_error(error);
            }
            return cli::RunCommands({*command}, bench, nullptr, listener,
                                    {[&watch] { return watch.StopReason(); }});
        });
        // Comes before the look at the result, so an interrupt is reported as the exception the
        // handler raised, even if the port failed in the same run.
        watch.RaisePending();
        if (result.end == cli::RunEnd::PortFailed) {
            throw PortError(result.reason);
        }
        return listener.note;
    }

    std::string Display(int driver) {
        return Access([&](BenchSession& bench) {
            // The text is built while the bench is held: the driver is a reference into the
            // simulated chain, which another thread could change or close afterwards.
            return sim::DisplayText(SimulatedDriver(bench, driver, "display"));
        });
    }

    py::dict Registers(int driver) {
        // The lambda returns a copy of the registers, so the lock and the released GIL end here
        // and the dict below is built from one consistent state.
        const sim::DriverRegisters registers = Access([&](BenchSession& bench) {
            return SimulatedDriver(bench, driver, "registers").Registers();
        });
        py::dict values;
        for (const wire::RegisterName& named : wire::kRegisterNames) {
            // The No-Op address stores nothing and RegisterValue has no case for it, so the dict
            // gets the other 13 names.
            if (named.address != wire::reg::kNoOp) {
                values[py::str(std::string(named.name))] = RegisterValue(registers, named.address);
            }
        }
        return values;
    }

    int Drivers() {
        return Access([](BenchSession& bench) { return bench.Setup().Drivers(); });
    }
    void SetDrivers(int drivers) {
        Access([drivers](BenchSession& bench) {
            // The setup itself decides what it takes and answers false for a refusal; the
            // ValueError then gives the allowed range.
            if (!bench.Setup().SetDrivers(drivers)) {
                throw py::value_error(DriversText(drivers));
            }
        });
    }
    int CurrentDriver() {
        return Access([](BenchSession& bench) { return bench.Setup().CurrentDriver(); });
    }
    void SetCurrentDriver(int driver) {
        Access([driver](BenchSession& bench) {
            if (!bench.Setup().SetCurrentDriver(driver)) {
                // The range shown is the chain's length at this moment, read under the same lock
                // as the refused change.
                throw py::value_error(DriverRangeText(bench, "current_driver", driver));
            }
        });
    }
    bool GlobalWrite() {
        return Access([](BenchSession& bench) { return bench.Setup().GlobalWrite(); });
    }
    void SetGlobalWrite(bool on) {
        Access([on](BenchSession& bench) { bench.Setup().SetGlobalWrite(on); });
    }
    bool AutoIncrement() {
        return Access([](BenchSession& bench) { return bench.Setup().AutoIncrement(); });
    }
    void SetAutoIncrement(bool on) {
        Access([on](BenchSession& bench) { bench.Setup().SetAutoIncrement(on); });
    }
    bool Fast() {
        // The setup stores the opposite sense: fast is true when the frames are not paced. SetFast
        // and the constructor invert it the same way.
        return Access([](BenchSession& bench) { return !bench.Setup().Paced(); });
    }
    void SetFast(bool fast) {
        Access([fast](BenchSession& bench) { bench.Setup().SetPaced(!fast); });
    }
    bool Simulated() {
        return Access([](BenchSession& bench) { return bench.Simulated(); });
    }
    std::string Port() { return Access(PortName); }

    std::string Repr() {
        // Asked first because Port() and Drivers() throw on a closed bench, while a repr should
        // still be printable then.
        if (Closed()) {
            return "<kldbench.Bench closed>";
        }
        return "<kldbench.Bench port=" + QuotedPython(Port()) +
               " drivers=" + std::to_string(Drivers()) + ">";
    }

private:
    // Every access to the session: the GIL released, so that Python runs on while frames go
    // out, and the bench held, so that no other thread's access tears them. `access` must
    // not touch Python objects.
    template <typename Work>
    std::invoke_result_t<Work, BenchSession&> Access(Work access) {
        // The GIL is given up before the mutex is waited for. The other way round, this thread
        // could hold the GIL while waiting for a thread that holds the bench and wants the GIL for
        // its signal check, and neither would go on. On leaving, the bench is freed first and the
        // GIL taken back last. The mutex is not recursive, so `access` must not call a method that
        // comes back here.
        const py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        if (!bench_) {
            throw py::value_error("the bench is closed: open another kldbench.Bench");
        }
        return access(*bench_);
    }

    // The adapter as --port names it, "sim" for the simulated chain, else the parallel
    // port's name and address ("LPT1 378h").
    static std::string PortName(BenchSession& bench) {
        // A port with a fixed name goes by that name. Otherwise a simulated bench is "sim", and a
        // base address of 378h gives "LPT1 378h".
        if (const std::optional<std::string> fixed = bench.FixedPortName()) {
            return *fixed;
        }
        return bench.Simulated() ? "sim" : wire::PortName(bench.Setup().PortBase());
    }

    static std::string DriversText(int drivers) {
        return "drivers takes a number from 1 to " + std::to_string(wire::kMaxDrivers) + ", not " +
               std::to_string(drivers);
    }

    static std::string DriverRangeText(const BenchSession& bench, const char* what, int driver) {
        return std::string(what) + " takes a driver from 1 to " +
               std::to_string(bench.Setup().Drivers()) +
               " (the chain's length; set it with drivers=), not " + std::to_string(driver);
    }

    // A number, checked against the chain once the bench is held, or kAllDrivers.
    static int DriverNumber(const DriverArgument& driver, bool allTaken) {
        if (const auto* text = std::get_if<std::string>(&driver)) {
            // Matches the exact text "all", and only where the caller allows it. Other texts are
            // refused, digits included: "2" is not taken as driver 2.
            if (*text == "all" && allTaken) {
                return kAllDrivers;
            }
            throw py::value_error(std::string("driver takes a number from 1 to the chain's "
                                              "length") +
                                  (allTaken ? " or \"all\"" : "") + ", not " + QuotedPython(*text));
        }
        const int number = std::get<int>(driver);
        // 0 is kAllDrivers only as "all".
        return number == kAllDrivers ? -1 : number;
    }

    // Must run inside Access, since the chain's length can change until the bench is held.
    // kAllDrivers passes whatever the length.
    static void CheckDriver(const BenchSession& bench, int number) {
        if (number != kAllDrivers && (number < 1 || number > bench.Setup().Drivers())) {
            throw py::value_error(DriverRangeText(bench, "driver", number));
        }
    }

    static std::uint8_t Register(const RegisterArgument& reg) {
        // Text is looked up as a name and nothing else: "scan-limit" gives 0x0B, as the number 11
        // does, but the text "11" is refused as unknown.
        if (const auto* name = std::get_if<std::string>(&reg)) {
            if (const std::optional<std::uint8_t> address = wire::RegisterAddress(*name)) {
                return *address;
            }
            throw py::value_error("unknown register " + QuotedPython(*name) + ": use " +
                                  std::string(wire::kRegisterNameList) +
                                  ", or an address from 0 to 255");
        }
        return Byte(std::get<int>(reg), "register");
    }

    static std::uint8_t Byte(int value, const char* what) {
        // Refused here because the cast below would wrap silently: 256 would become 0.
        if (value < 0 || value > 255) {
            throw py::value_error(std::string(what) +
                                  " takes a number from 0 to 255 (0x00 to 0xFF), not " +
                                  std::to_string(value));
        }
        return static_cast<std::uint8_t>(value);
    }

    static int RegisterValue(const sim::DriverRegisters& registers, std::uint8_t address) {
        switch (address) {
            case wire::reg::kDecodeMode:
                return registers.decodeMode;
            case wire::reg::kIntensity:
                return registers.intensity;
            case wire::reg::kScanLimit:
                return registers.scanLimit;
            case wire::reg::kShutdown:
                return registers.shutdown;
            case wire::reg::kDisplayTest:
                return registers.displayTest;
            default:
                // Takes every address without a case above as a digit, so callers must pass 0x01
                // to 0x08 here: 0x04 gives digits[3], while 0x00 would index far outside the
                // array.
                return registers.digits[static_cast<std::size_t>(address - wire::reg::kDigit0)];
        }
    }

    // The reference points into the session's chain, so it may be used only within the Access call
    // that got it. The first check keeps SimulatedChain() from being asked on a bench with a real
    // port.
    static const sim::Driver& SimulatedDriver(BenchSession& bench, int driver, const char* what) {
        if (!bench.Simulated()) {
            throw NotSimulated(std::string(what) +
                               " reads the simulated chain, and the bench "
                               "drives " +
                               PortName(bench) +
                               ": look at the module itself, or open the bench with port=\"sim\"");
        }
        const sim::DriverChain& chain = bench.SimulatedChain();
        // Measured against the length the simulated chain is wired with, which may differ from the
        // number of drivers the bench is set up for.
        if (driver < 1 || driver > chain.Drivers()) {
            throw py::value_error("driver takes a driver from 1 to " +
                                  std::to_string(chain.Drivers()) +
                                  " (the simulated chain's length), not " + std::to_string(driver));
        }
        return chain.driver(driver);
    }

    // Guards bench_ and the session behind it from the end of the constructor on.
    std::mutex mutex_;
    // Null means closed; Access and Close test it with the mutex held.
    std::unique_ptr<BenchSession> bench_;
};

}  // namespace
}  // namespace kld::python

// Binds the classes above without a call guard, because Bench's methods release the GIL
// themselves. A guard that released it around a whole call would leave the argument checks quoting
// values through Python without the GIL.
PYBIND11_MODULE(_kldbench, module) {
    using namespace kld::python;
    module.doc() =
        "The KLD5310/KLD5312 test bench from Python: the same bench as kld-testbench and "
        "kldctl, opened with kldctl's --port texts.";

    // With OSError as its base, one `except OSError` in a script catches both a port that fails
    // and a capture that cannot be written.
    py::register_exception<kld::PortError>(module, "PortError", PyExc_OSError);
    py::register_exception<NotSimulated>(module, "NotSimulated");
    // register_exception takes no help text, so the two exceptions get theirs through the
    // attribute.
    module.attr("PortError").attr("__doc__") =
        "The port or adapter cannot be opened or refused an access; the message says why and "
        "how to fix it, as kldctl's does.";
    module.attr("NotSimulated").attr("__doc__") =
        "Only the simulated chain can answer this: the bench drives a real port.";

    // Registered before Bench, so that the signature pybind11 writes into the help of Bench.probe
    // shows the Python name of the result. The fields are read-only: a Probe is a record of one
    // check.
    py::class_<Probe>(module, "Probe", "What probe() found between DIN and DOUT.")
        .def_readonly("drivers", &Probe::drivers,
                      "How many drivers passed the marker on; None when no driver answered.")
        .def_readonly("matches", &Probe::matches,
                      "Whether as many drivers answered as the bench is set up for.")
        .def_readonly("dout", &Probe::dout,
                      "The level DOUT kept (True: high) when no driver answered, else None.")
        .def_readonly("text", &Probe::text, "The words kldctl probe prints.")
        .def("__repr__", &Probe::Repr);

    py::class_<OfferedPortEntry>(module, "Port", "A port or adapter this machine offers.")
        .def_readonly("kind", &OfferedPortEntry::kind, "The kind, as kldctl ports heads it.")
        .def_readonly("port", &OfferedPortEntry::port, "The port text that selects it.")
        .def_readonly("description", &OfferedPortEntry::description, "What it is.")
        .def("__repr__", &OfferedPortEntry::Repr);

    module.def("ports", &Ports,
               "The ports and adapters this machine offers, as kldctl ports lists them; a kind "
               "that could not be looked at is said as a RuntimeWarning.");

    // Reading a property takes the bench like any other access, so it waits for a stream running
    // in another thread. Apart from `closed`, the properties raise ValueError after close().
    py::class_<Bench>(module, "Bench",
                      "A bench opened as kldctl opens it: the port, the chain setup, the "
                      "capture. A context manager; close() ends the capture whole and releases "
                      "the port.")
        .def(py::init<const std::string&, int, bool, const std::optional<std::string>&,
                      const std::optional<std::variant<int, std::string>>&>(),
             py::arg("port") = "lpt", py::arg("drivers") = 1, py::arg("fast") = true,
             py::arg("capture") = py::none(), py::arg("capture_limit") = py::none(),
             "Opens the bench on `port`, a kldctl --port text (lpt, sim, sim:drivers=N,..., "
             "auto or an adapter), with `drivers` drivers, at full speed unless `fast` is "
             "False, recording every port access to the file `capture` (up to "
             "`capture_limit`, bytes or kldctl's --capture-limit text). Raises PortError "
             "when the port cannot be opened, ValueError for a bad argument.")
        .def("__enter__", &Bench::Enter, py::return_value_policy::reference)
        .def("__exit__", &Bench::Exit)
        .def("close", &Bench::Close,
             "Ends the capture whole and releases the port; raises OSError when the capture "
             "could not be written whole. Closing twice does nothing.")
        .def_property_readonly("closed", &Bench::Closed, "Whether close() was called.")
        .def("write", &Bench::Write, py::arg("driver"), py::arg("register"), py::arg("value"),
             "Writes `value` (0 to 255) to `register` (a name as kldctl spells it, digit0 to "
             "digit7, decode, intensity, scan-limit, shutdown, test, noop, or an address) of "
             "`driver` (1 to the chain's length, or \"all\").")
        .def("read", &Bench::Read, py::arg("driver"), py::arg("register"),
             "Reads `register` of `driver` back over DOUT.")
        .def("noop", &Bench::NoOp, "Sends the No-Op frame to every driver.")
        .def("stream", &Bench::Stream, py::arg("seconds"),
             "Sends No-Op frames back to back for `seconds`; returns how many were sent. "
             "Ctrl-C ends it at the next frame boundary.")
        .def("probe", &Bench::ProbeChain,
             "Counts the drivers that pass a marker from DIN to DOUT; changes no register.")
        .def("identify", &Bench::Identify,
             "Writes each driver's number on its own digits; returns what it overwrote.")
        .def("pattern", &Bench::Pattern, py::arg("name"), py::arg("step_ms") = 500,
             "Shows a display pattern (segments, digits, all or checker) on every driver, "
             "each step held `step_ms`, then darkens the digits; returns what it overwrote. "
             "Ctrl-C ends it at the next frame boundary.")
        .def("display", &Bench::Display, py::arg("driver"),
             "What `driver`'s digits show, as display in scripts reads it (simulated chain "
             "only; else NotSimulated).")
        .def("registers", &Bench::Registers, py::arg("driver"),
             "`driver`'s registers by name (simulated chain only; else NotSimulated).")
        .def_property("drivers", &Bench::Drivers, &Bench::SetDrivers, "The chain's length.")
        .def_property("current_driver", &Bench::CurrentDriver, &Bench::SetCurrentDriver,
                      "The driver a write without a driver would reach; writes move it on "
                      "when auto_increment is set.")
        .def_property("global_write", &Bench::GlobalWrite, &Bench::SetGlobalWrite,
                      "Whether a write reaches every driver.")
        .def_property("auto_increment", &Bench::AutoIncrement, &Bench::SetAutoIncrement,
                      "Whether the current driver moves on after each write and read.")
        .def_property("fast", &Bench::Fast, &Bench::SetFast,
                      "Full speed (True) or paced for long cables (False).")
        .def_property_readonly("port", &Bench::Port, "The port, as kldctl names it.")
        .def_property_readonly("simulated", &Bench::Simulated,
                               "Whether the bench drives the simulated chain.")
        .def("__repr__", &Bench::Repr);
}
