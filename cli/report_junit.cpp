#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <utility>

#include "cli/report_lines.h"
#include "cli/reports.h"

namespace kld::cli {
namespace {

std::string Seconds(std::chrono::nanoseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::chrono::duration<double>(duration).count());
    return text;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

JUnitReport::JUnitReport(Origin origin)
    : origin_(std::move(origin)), start_(std::chrono::steady_clock::now()) {}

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
    Case& capture = cases_.back();
    capture.state = problem ? Case::State::Failed : Case::State::Passed;
    capture.reason = problem.value_or("");
}

void JUnitReport::Value(const Command& command, std::uint8_t value) {
    systemOut_ += ValueLine(command, value) + '\n';
}

void JUnitReport::Checked(const Command& command, const Check& check) {
    Case& checked = cases_.at(next_++);
    checked.state = !check.skipped.empty() ? Case::State::Skipped
                    : check.passed         ? Case::State::Passed
                                           : Case::State::Failed;
    checked.expected = check.expected;
    checked.got = check.got;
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
    error_ = Error{end == RunEnd::Stopped ? "interrupted" : "port",
                   "the run ended early at " + Where(command) + ": " + reason,
                   {}};
}

void JUnitReport::NotStarted(const std::string& kind, const std::string& reason,
                             const std::string& details) {
    error_ = Error{kind, "the run did not start: " + reason, details};
}

void JUnitReport::Write(std::ostream& out) const {
    const auto count = [this](Case::State state) {
        return std::count_if(cases_.begin(), cases_.end(),
                             [state](const Case& c) { return c.state == state; });
    };
    const std::string tests = std::to_string(cases_.size() + (error_ ? 1 : 0));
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
                out << ">\n      <failure type=\"expectation\" message=\""
                    << XmlEscaped("expected " + c.expected + ", got " + c.got) << "\">"
                    << XmlEscaped("expected: " + c.expected) << "&#10;"
                    << XmlEscaped("got: " + c.got) << "</failure>\n    </testcase>\n";
                break;
            case Case::State::NotRun:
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
    if (error_) {
        out << "    <testcase classname=\"" << classname << "\" name=\"run\" time=\"0.000000\">\n"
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
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '&':
                escaped += "&amp;";
                continue;
            case '<':
                escaped += "&lt;";
                continue;
            case '>':
                escaped += "&gt;";
                continue;
            case '"':
                escaped += "&quot;";
                continue;
            case '\'':
                escaped += "&apos;";
                continue;
            case '\n':
                escaped += attribute ? "&#10;" : "\n";
                continue;
            case '\r':
                escaped += "&#13;";
                continue;
            case '\t':
                escaped += "&#9;";
                continue;
            default:
                break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            escaped += '?';
        } else if (byte < 0x80) {
            escaped += c;
        } else if (const std::size_t length = Utf8Length(text, i); length != 0) {
            escaped.append(text, i, length);
            i += length - 1;
        } else {
            escaped += '?';
        }
    }
    return escaped;
}

std::string JUnitClassName(const std::string& scriptName) {
    if (scriptName == "<stdin>") {
        return "stdin";
    }
    std::string name = std::filesystem::path(scriptName).stem().string();
    std::replace(name.begin(), name.end(), '.', '_');
    return name.empty() ? "script" : name;
}

}  // namespace kld::cli
