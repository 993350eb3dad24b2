#pragma once

#include <chrono>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/runner.h"

namespace kld::cli {

// A script's results in TAP version 13, each line sent at once: the version and the plan
// first, one test line per expectation named as the JUnit report names it ("ok 1 - digit 0
// of driver 2", "not ok 2 - read 1 test == 01" and "# line 9: expected 01, got 00", "ok 3 -
// Do all segments light? # SKIP no operator to answer"), how an answer came, reads, show
// and streams as diagnostics ("# line 5: read 3 intensity: 0F"), the capture's test last,
// and "Bail out!" with the reason when the run ends early.
class TapReport final : public RunListener {
public:
    // `tests`: the expectations, and the capture's test when there is one. A run that names
    // its unit says it in a comment after the version ("# unit: SN-0042").
    TapReport(std::ostream& out, int tests, const std::string& unit = {});

    void Value(const Command& command, std::uint8_t value) override;
    void Checked(const Command& command, const Check& check) override;
    void Shown(const Command& command, const std::vector<std::string>& lines) override;
    void Streamed(const Command& command, const StreamSummary& summary) override;
    void Stopped(const Command& command, RunEnd end, const std::string& reason) override;
    // The run could not start.
    void BailOut(const std::string& reason);
    void Comment(const std::string& text);
    // The capture's test: whether the file holds the whole run (no `problem`). Nothing
    // after a bail-out, which ends what TAP readers read.
    void CaptureChecked(const std::optional<std::string>& problem);

private:
    void Line(const std::string& line);

    std::ostream& out_;
    int number_ = 0;
    bool bailedOut_ = false;
};

// A script's results as a JUnit XML report as CI servers read it: testsuites around one
// testsuite for the script (with its time, timestamp and host), one testcase per
// expectation with its time and a failure element when it failed (its message the line,
// the command as written and what was expected and got: "line 9: read 1 test == 01:
// expected 01, got 00"; its text the same over three lines), a
// skipped element for an expectation skipped or not reached, the capture's testcase
// "capture" last, an error testcase "run" when the run did not start or finish, and what
// reads, show, streams and answers printed as system-out.
class JUnitReport final : public RunListener {
public:
    struct Origin {
        std::string script;  // as named on the command line; "<stdin>"
        std::string hostname;
        std::string timestamp;  // when the run started: "2026-12-16T13:40:05"
    };
    explicit JUnitReport(Origin origin);

    // A run that names its unit gets a properties element: unit, station (the host), script
    // and port.
    void NameRun(const std::string& unit, const std::string& port);

    // The expectations of the script about to run, and the capture's test after them.
    void Expect(const std::vector<Command>& commands, bool captureTest);
    // The capture's test: whether the file holds the whole run (no `problem`).
    void CaptureChecked(const std::optional<std::string>& problem);

    void Value(const Command& command, std::uint8_t value) override;
    void Checked(const Command& command, const Check& check) override;
    void Shown(const Command& command, const std::vector<std::string>& lines) override;
    void Streamed(const Command& command, const StreamSummary& summary) override;
    void Stopped(const Command& command, RunEnd end, const std::string& reason) override;
    // The run could not start: `kind` ("script", "port", "usage", "interrupted") and
    // `reason`, with `details` (every fault of the script) as the error's text.
    void NotStarted(const std::string& kind, const std::string& reason,
                    const std::string& details = {});
    // A property of the run (where its settings came from), in the testsuite's properties.
    void Property(const std::string& name, const std::string& value);

    void Write(std::ostream& out) const;

private:
    struct Case {
        std::string name;
        enum class State { NotRun, Passed, Failed, Skipped } state = State::NotRun;
        std::string expected;
        std::string got;
        // Failed: where ("line 9: read 1 test == 01"), and the line that says how.
        std::string where;
        std::string failure;
        // Skipped: why; the capture's test when it failed: what was lost.
        std::string reason;
        std::chrono::nanoseconds took{};
    };
    struct Error {
        std::string kind;
        std::string message;
        std::string details;
    };

    Origin origin_;
    std::chrono::steady_clock::time_point start_;
    std::vector<Case> cases_;
    std::size_t next_ = 0;
    std::optional<Error> error_;
    // The run's names (unit, station, script, port), then what the settings file gave.
    std::vector<std::pair<std::string, std::string>> named_;
    std::vector<std::pair<std::string, std::string>> properties_;
    std::string systemOut_;
};

// A single command from the command line: a read prints its value and a newline, probe and
// identify their lines.
class PlainOutput final : public RunListener {
public:
    explicit PlainOutput(std::ostream& out) : out_(out) {}
    void Value(const Command& command, std::uint8_t value) override;
    void Shown(const Command& command, const std::vector<std::string>& lines) override;

private:
    std::ostream& out_;
};

// Passes everything on to each listener in turn.
class ListenerGroup final : public RunListener {
public:
    void Add(RunListener& listener) { listeners_.push_back(&listener); }

    void Value(const Command& command, std::uint8_t value) override;
    void Checked(const Command& command, const Check& check) override;
    void Shown(const Command& command, const std::vector<std::string>& lines) override;
    void Streamed(const Command& command, const StreamSummary& summary) override;
    void Stopped(const Command& command, RunEnd end, const std::string& reason) override;

private:
    std::vector<RunListener*> listeners_;
};

// The reports of one `run`: TAP on standard output and, when asked for, a JUnit file that
// is created at once (so a report from an earlier run never survives this one) and written
// whatever happens: a run that could not start or finish says so in both. Only a regular
// file, or a new one, takes the JUnit report. A command that is no `run` has no TAP (a
// null `tap`) but still replaces the JUnit file it was given, to say that it did not run.
class ScriptReports {
public:
    ScriptReports(std::ostream* tap, std::string junitPath, JUnitReport::Origin origin);

    // Empty, or why the JUnit file cannot be created (then it is not written).
    const std::string& JUnitProblem() const { return junitProblem_; }

    // The unit under test and the port, before the plan; said only when a unit is named.
    void NameRun(const std::string& unit, const std::string& port);

    // The script is about to run: its plan, with the capture's test last when there is
    // one. The listener hears the run from here on.
    RunListener& Begin(const std::vector<Command>& commands, bool captureTest);
    // A diagnostic line of TAP, after the plan.
    void Comment(const std::string& text);
    // A property of the run in the JUnit report; nothing without one.
    void Property(const std::string& name, const std::string& value);
    // It cannot run: the plan of the script's expectations (and capture's test) when they
    // are known, each skipped in JUnit, and the reason.
    void NotStarted(const std::string& kind, const std::string& reason,
                    const std::string& details = {}, const std::vector<Command>& commands = {},
                    bool captureTest = false);
    // The capture's test, once the capture is closed.
    void CaptureChecked(const std::optional<std::string>& problem);
    // Writes the JUnit file. Returns what went wrong, or empty.
    std::string Finish();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::ostream* tapOut_;
    std::string unit_;
    std::optional<TapReport> tap_;
    std::string junitPath_;
    std::unique_ptr<std::FILE, FileCloser> junitFile_;
    std::optional<JUnitReport> junit_;
    std::string junitProblem_;
    ListenerGroup listeners_;
};

// Outside text as XML 1.0 carries it, whatever its bytes: &, <, >, " and ', carriage
// returns and tabs as references, line feeds too in an `attribute`; every other control
// character, noncharacter and byte that is not well-formed UTF-8 escaped as messages escape
// them ("\e", "\x07", "\xEF\xBF\xBE" for U+FFFE), so a reader never refuses the file.
std::string XmlEscaped(const std::string& text, bool attribute = true);

// The script's name as a JUnit classname: its file name without the folder and the
// extension, with no dots (CI servers read them as package separators): "board-test".
std::string JUnitClassName(const std::string& scriptName);

}  // namespace kld::cli
