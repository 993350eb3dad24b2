/*
 * Writes the run as TAP while it goes on. The constructor prints the version and the plan, then
 * each result takes the next number_, so the count given at the start must include the capture's
 * test. Values, notes and failure details go out as "# " diagnostics, and a bail-out sets
 * bailedOut_, which holds back the capture's result.
 */
#include <algorithm>
#include <ostream>

#include "cli/report_lines.h"
#include "cli/reports.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

// A TAP description ends at an unescaped "#", which would start a directive.
std::string TapEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // "R#1" becomes "R\#1"; a backslash is doubled so that it is not read as an escape itself.
        if (c == '#' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// A message on one line, whatever outside text it quotes (a capture's file name, a port).
std::string OneLine(std::string text) {
    // Line feeds become blanks first, which keeps the words apart; a raw one would start a new TAP
    // line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return ControlsEscaped(text);
}

}  // namespace

TapReport::TapReport(std::ostream& out, int tests, const std::string& unit) : out_(out) {
    Line("TAP version 13");
    if (!unit.empty()) {
        Comment("unit: " + unit);
    }
    Line("1.." + std::to_string(tests));
}

// Flushed each time, so that a reader on a pipe sees a result as soon as it is known.
void TapReport::Line(const std::string& line) { out_ << line << '\n' << std::flush; }

void TapReport::Value(const Command& command, std::uint8_t value) {
    Line("# " + ValueLine(command, value));
}

void TapReport::Checked(const Command& command, const Check& check) {
    // A skip is "ok" with a directive, whatever `passed` holds, and still takes a number, or the
    // results would fall short of the plan.
    if (!check.skipped.empty()) {
        Line("ok " + std::to_string(++number_) + " - " + TapEscaped(command.testName) + " # SKIP " +
             OneLine(check.skipped));
        return;
    }
    Line((check.passed ? "ok " : "not ok ") + std::to_string(++number_) + " - " +
         TapEscaped(command.testName));
    if (!check.note.empty()) {
        Line("# " + Where(command) + ": " + check.note);
    }
    if (!check.passed) {
        Line("# " + FailureLine(command, check));
    }
}

void TapReport::Shown(const Command&, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        Line("# " + line);
    }
}

void TapReport::Streamed(const Command& command, const StreamSummary& summary) {
    Line("# " + StreamLine(command, summary));
}

void TapReport::Stopped(const Command& command, RunEnd, const std::string& reason) {
    BailOut(Where(command) + ": " + reason);
}

void TapReport::BailOut(const std::string& reason) {
    Line("Bail out! " + OneLine(reason));
    bailedOut_ = true;
}

void TapReport::CaptureChecked(const std::optional<std::string>& problem) {
    // A bail-out ends the TAP stream, so no result may follow it.
    if (bailedOut_) {
        return;
    }
    Line((problem ? "not ok " : "ok ") + std::to_string(++number_) + " - " +
         std::string(kCaptureTest));
    if (problem) {
        Line("# capture: " + OneLine(*problem));
    }
}

void TapReport::Comment(const std::string& text) { Line("# " + OneLine(text)); }

}  // namespace kld::cli
