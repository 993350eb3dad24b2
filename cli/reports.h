#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/runner.h"

namespace kld::cli {

// A script's results in TAP version 13: the version and the plan first, one test line per
// expectation ("ok 1 - line 4: read 2 digit0 == 3F", "not ok 2 - line 9: read 1 test ==
// 01: got 00"), reads and show as diagnostics ("# line 5: read 3 intensity: 0F"), and
// "Bail out!" when the port fails.
class TapReport final : public RunListener {
public:
    TapReport(std::ostream& out, int expectations);

    void Value(const Command& command, std::uint8_t value) override;
    void Checked(const Command& command, bool passed, const std::string& expected,
                 const std::string& got) override;
    void Shown(const Command& command, const std::vector<std::string>& lines) override;
    void Stopped(const Command& command, const std::string& reason) override;

private:
    std::ostream& out_;
    int number_ = 0;
};

// A script's results as a JUnit XML report: one testsuite named after the script, one
// testcase per expectation with a failure element (expected and got) when it failed, and
// an error element for each expectation a port failure kept from running.
class JUnitReport final : public RunListener {
public:
    JUnitReport(std::string suiteName, const std::vector<Command>& commands);

    void Value(const Command&, std::uint8_t) override {}
    void Checked(const Command& command, bool passed, const std::string& expected,
                 const std::string& got) override;
    void Shown(const Command&, const std::vector<std::string>&) override {}
    void Stopped(const Command& command, const std::string& reason) override;

    void Write(std::ostream& out) const;

private:
    struct Case {
        std::string name;
        enum class State { NotRun, Passed, Failed } state = State::NotRun;
        std::string expected;
        std::string got;
    };
    std::string suiteName_;
    std::vector<Case> cases_;
    std::size_t next_ = 0;
    std::string stopReason_;
};

// A single command from the command line: a read prints its value and a newline, probe and
// identify their lines.
class PlainOutput final : public RunListener {
public:
    explicit PlainOutput(std::ostream& out) : out_(out) {}

    void Value(const Command& command, std::uint8_t value) override;
    void Checked(const Command&, bool, const std::string&, const std::string&) override {}
    void Shown(const Command& command, const std::vector<std::string>& lines) override;
    void Stopped(const Command&, const std::string&) override {}

private:
    std::ostream& out_;
};

// Passes everything on to each listener in turn.
class ListenerGroup final : public RunListener {
public:
    explicit ListenerGroup(std::vector<RunListener*> listeners)
        : listeners_(std::move(listeners)) {}

    void Value(const Command& command, std::uint8_t value) override;
    void Checked(const Command& command, bool passed, const std::string& expected,
                 const std::string& got) override;
    void Shown(const Command& command, const std::vector<std::string>& lines) override;
    void Stopped(const Command& command, const std::string& reason) override;

private:
    std::vector<RunListener*> listeners_;
};

// The text with &, <, >, " and ' as XML references, characters XML cannot carry as "?",
// and line ends and tabs as references so that attributes keep them.
std::string XmlEscaped(const std::string& text);

}  // namespace kld::cli
