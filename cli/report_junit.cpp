/*
 * Collects a run's results in memory and writes them as one JUnit XML document at the end, since
 * the counts stand in the opening tags, ahead of the cases. Expect lists the cases first; Checked
 * then fills them in order through next_, and CaptureChecked fills the last. Stopped and
 * NotStarted set error_, which Write adds as a case of its own. The fields hold text raw, and
 * Write escapes it on the way out.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <utility>

#include "cli/report_lines.h"
#include "cli/reports.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

// JUnit times are in seconds; 1.5 ms gives "0.001500".
std::string Seconds(std::chrono::nanoseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(duration).count());
    return text;
}

// A character XML 1.0 carries and a reader shows as it is: its characters but for the
// controls and the noncharacters (U+FFFE and U+FFFF are not characters of XML at all;
// U+FDD0 to U+FDEF and the last two of every plane are ones it asks documents to avoid).
bool FitsXml(char32_t code) {
    // The mask drops the plane and the lowest bit, so U+FFFE, U+FFFF, U+1FFFE and U+10FFFF all
    // match.
    const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    return !IsControl(code) && !nonCharacter;
}

// The reference that stands for `c` in XML, or empty where it stands as it is. A line feed
// in an attribute would be read as a blank.
std::string_view Reference(char c, bool attribute) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        case '\n':
            return attribute ? "&#10;" : "";
        // A bare carriage return would be read back as a line feed, even in element text.
        case '\r':
            return "&#13;";
        case '\t':
            return "&#9;";
        default:
            return "";
    }
}

}  // namespace

JUnitReport::JUnitReport(Origin origin)
    : origin_(std::move(origin)), start_(std::chrono::steady_clock::now()) {}

void JUnitReport::NameRun(const std::string& unit, const std::string& port) {
    // Cleared first, so a second call replaces the names and an empty unit leaves none. What
    // Property adds is kept in a separate list and survives.
    named_.clear();
    if (!unit.empty()) {
        named_ = {{"unit", unit}, {"station", origin_.hostname}, {"script", origin_.script},
                  {"port", port}};
    }
}

// Must run before the first Checked: the order of the cases made here is how results find theirs.
// Three expectations and captureTest give cases 0, 1 and 2, and the capture's at 3.
void JUnitReport::Expect(const std::vector<Command>& commands, bool captureTest) {
    for (const Command& command : commands) {
        if (command.IsExpectation()) {
            Case entry;
            entry.name = command.testName;
            cases_.push_back(std::move(entry));
        }
    }
    if (captureTest) {
        Case entry;
        entry.name = std::string(kCaptureTest);
        cases_.push_back(std::move(entry));
    }
}

void JUnitReport::CaptureChecked(const std::optional<std::string>& problem) {
    // Needs the case that Expect adds for captureTest. It is taken from the end, not through
    // next_, so expectations that never ran do not shift it.
    Case& capture = cases_.back();
    capture.state = problem ? Case::State::Failed : Case::State::Passed;
    capture.reason = problem.value_or("");
}

void JUnitReport::Value(const Command& command, std::uint8_t value) {
    systemOut_ += ValueLine(command, value) + '\n';
}

void JUnitReport::Checked(const Command& command, const Check& check) {
    // The nth call belongs to the nth expectation, so skipped ones must be reported here too. at()
    // throws when there are more calls than cases.
    Case& checked = cases_.at(next_++);
    // A skip reason outranks `passed`.
    checked.state = !check.skipped.empty() ? Case::State::Skipped
                    : check.passed         ? Case::State::Passed
                                           : Case::State::Failed;
    checked.expected = check.expected;
    checked.got = check.got;
    checked.where = Where(command);
    checked.failure = FailureLine(command, check);
    // Empty for a failed expectation, since a reason here would have made it Skipped. Write relies
    // on that to tell it from a failed capture.
    checked.reason = check.skipped;
    checked.took = check.took;
    if (!check.note.empty()) {
        systemOut_ += Where(command) + ": " + check.note + '\n';
    }
}

void JUnitReport::Shown(const Command&, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        systemOut_ += line + '\n';
    }
}

void JUnitReport::Streamed(const Command& command, const StreamSummary& summary) {
    systemOut_ += StreamLine(command, summary) + '\n';
}

void JUnitReport::Stopped(const Command& command, RunEnd end, const std::string& reason) {
    // An early end other than RunEnd::Stopped is filed as a port error.
    error_ = Error{end == RunEnd::Stopped ? "interrupted" : "port",
                   "the run ended early at " + Where(command) + ": " + reason,
                   {}};
}

void JUnitReport::NotStarted(const std::string& kind, const std::string& reason,
                             const std::string& details) {
    error_ = Error{kind, "the run did not start: " + reason, details};
}

void JUnitReport::Property(const std::string& name, const std::string& value) {
    properties_.emplace_back(name, value);
}

void JUnitReport::Write(std::ostream& out) const {
    const auto count = [this](Case::State state) {
        return std::count_if(cases_.begin(), cases_.end(),
                             [state](const Case& c) { return c.state == state; });
    };
    // The run's own error counts as a test. Five expectations with two passed, one failed and two
    // not run, plus an error, give tests 6, failures 1, errors 1 and skipped 2.
    const std::string tests = std::to_string(cases_.size() + (error_ ? 1 : 0));
    // Built once for both elements, so that their counts and time agree. The time runs from
    // construction to this call.
    const std::string counts =
        " tests=\"" + tests + "\" failures=\"" + std::to_string(count(Case::State::Failed)) +
        "\" errors=\"" + (error_ ? "1" : "0") + "\" skipped=\"" +
        std::to_string(count(Case::State::NotRun) + count(Case::State::Skipped)) + "\" time=\"" +
        Seconds(std::chrono::steady_clock::now() - start_) + '"';
    const std::string classname = XmlEscaped(JUnitClassName(origin_.script));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"kldctl\"" << counts << ">\n"
        << "  <testsuite name=\"" << XmlEscaped(origin_.script) << '"' << counts << " timestamp=\""
        << XmlEscaped(origin_.timestamp) << "\" hostname=\"" << XmlEscaped(origin_.hostname)
        << "\">\n";
    if (!named_.empty() || !properties_.empty()) {
        out << "    <properties>\n";
        for (const auto* list : {&named_, &properties_}) {
            for (const auto& [name, value] : *list) {
                out << "      <property name=\"" << XmlEscaped(name) << "\" value=\""
                    << XmlEscaped(value) << "\"/>\n";
            }
        }
        out << "    </properties>\n";
    }
    for (const Case& c : cases_) {
        out << "    <testcase classname=\"" << classname << "\" name=\"" << XmlEscaped(c.name)
            << "\" time=\"" << Seconds(c.took) << '"';
        switch (c.state) {
            case Case::State::Passed:
                out << "/>\n";
                break;
            case Case::State::Failed:
                if (!c.reason.empty()) {  // the capture's test
                    out << ">\n      <failure type=\"capture\" message=\"" << XmlEscaped(c.reason)
                        << "\">" << XmlEscaped(c.reason, false) << "</failure>\n    </testcase>\n";
                    break;
                }
                // The message has the whole failure on one line; the body puts the place, the
                // expected and the got value on separate lines.
                out << ">\n      <failure type=\"expectation\" message=\"" << XmlEscaped(c.failure)
                    << "\">" << XmlEscaped(c.where, false) << "&#10;"
                    << XmlEscaped("expected: " + c.expected) << "&#10;"
                    << XmlEscaped("got: " + c.got) << "</failure>\n    </testcase>\n";
                break;
            case Case::State::NotRun:
                // When the run ended early, each case it did not reach repeats why.
                out << ">\n      <skipped message=\""
                    << XmlEscaped(error_ ? "not run: " + error_->message : "not run")
                    << "\"/>\n    </testcase>\n";
                break;
            case Case::State::Skipped:
                out << ">\n      <skipped message=\"" << XmlEscaped(c.reason)
                    << "\"/>\n    </testcase>\n";
                break;
        }
    }
    // Keeps an early end from looking like success when every case that ran has passed.
    if (error_) {
        out << "    <testcase classname=\"" << classname << "\" name=\"" << kRunCaseName
            << "\" time=\"0.000000\">\n"
            << "      <error type=\"" << XmlEscaped(error_->kind) << "\" message=\""
            << XmlEscaped(error_->message) << "\">"
            << XmlEscaped(error_->details.empty() ? error_->message : error_->details, false)
            << "</error>\n    </testcase>\n";
    }
    if (!systemOut_.empty()) {
        out << "    <system-out>" << XmlEscaped(systemOut_, false) << "</system-out>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

std::string XmlEscaped(const std::string& text, bool attribute) {
    std::string escaped;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = std::string_view(text).substr(pos);
        const std::optional<Utf8Character> character = LeadingCharacter(rest);
        // Looking at one byte is enough: the characters with a reference are ASCII, and no byte of
        // a longer UTF-8 sequence is.
        if (const std::string_view reference = Reference(text[pos], attribute);
            !reference.empty()) {
            escaped += reference;
            pos += 1;
        } else if (character && (character->code == '\n' || FitsXml(character->code))) {
            // The line feed is let through by name because FitsXml refuses it as a control. It
            // gets this far only outside attributes.
            escaped += rest.substr(0, character->length);
            pos += character->length;
        } else {
            // Byte by byte, as messages escape them: "\e", "\x07", "\xFF".
            escaped += PrintableText(rest.substr(0, 1));
            // One byte even when a whole character was refused: its remaining bytes start no
            // character and are escaped in turn, so U+FFFF gives \xEF\xBF\xBF.
            pos += 1;
        }
    }
    return escaped;
}

std::string JUnitClassName(const std::string& scriptName) {
    if (scriptName == "<stdin>") {
        return "stdin";
    }
    std::string name = std::filesystem::path(scriptName).stem().string();
    // JUnit readers split a class name at its dots into package and class, so "psu.v2.kld" gives
    // "psu_v2".
    std::replace(name.begin(), name.end(), '.', '_');
    return name.empty() ? "script" : name;
}

}  // namespace kld::cli
