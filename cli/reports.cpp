#include "cli/reports.h"

#include <algorithm>
#include <ostream>

namespace kld::cli {
namespace {

// "line 4: read 2 digit0 == 3F".
std::string Name(const Command& command) {
    return "line " + std::to_string(command.line) + ": " + command.text;
}

// A TAP description ends at an unescaped "#", which would start a directive.
std::string TapEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '#' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The length of the UTF-8 sequence starting at `at`, or 0 when there is none.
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

TapReport::TapReport(std::ostream& out, int expectations) : out_(out) {
    out_ << "TAP version 13\n1.." << expectations << '\n';
}

void TapReport::Value(const Command& command, std::uint8_t value) {
    out_ << "# " << Name(command) << ": " << HexText(value) << '\n';
}

void TapReport::Checked(const Command& command, bool passed, const std::string&,
                        const std::string& got) {
    out_ << (passed ? "ok " : "not ok ") << ++number_ << " - " << TapEscaped(Name(command));
    if (!passed) {
        out_ << TapEscaped(": got " + got);
    }
    out_ << '\n';
}

void TapReport::Shown(const Command&, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out_ << "# " << line << '\n';
    }
}

void TapReport::Stopped(const Command& command, const std::string& reason) {
    out_ << "Bail out! " << Name(command) << ": " << OneLine(reason) << '\n';
}

JUnitReport::JUnitReport(std::string suiteName, const std::vector<Command>& commands)
    : suiteName_(std::move(suiteName)) {
    for (const Command& command : commands) {
        if (command.IsExpectation()) {
            Case entry;
            entry.name = Name(command);
            cases_.push_back(std::move(entry));
        }
    }
}

void JUnitReport::Checked(const Command&, bool passed, const std::string& expected,
                          const std::string& got) {
    Case& checked = cases_.at(next_++);
    checked.state = passed ? Case::State::Passed : Case::State::Failed;
    checked.expected = expected;
    checked.got = got;
}

void JUnitReport::Stopped(const Command& command, const std::string& reason) {
    stopReason_ = "not run: the port failed at " + Name(command) + ": " + reason;
}

void JUnitReport::Write(std::ostream& out) const {
    const auto count = [this](Case::State state) {
        return std::count_if(cases_.begin(), cases_.end(),
                             [state](const Case& c) { return c.state == state; });
    };
    const std::string suite = XmlEscaped(suiteName_);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuite name=\"" << suite << "\" tests=\"" << cases_.size() << "\" failures=\""
        << count(Case::State::Failed) << "\" errors=\"" << count(Case::State::NotRun) << "\">\n";
    for (const Case& c : cases_) {
        out << "  <testcase classname=\"" << suite << "\" name=\"" << XmlEscaped(c.name) << '"';
        switch (c.state) {
            case Case::State::Passed:
                out << "/>\n";
                break;
            case Case::State::Failed:
                out << ">\n    <failure type=\"expectation\" message=\""
                    << XmlEscaped("expected " + c.expected + ", got " + c.got) << "\">"
                    << XmlEscaped("expected: " + c.expected) << "&#10;"
                    << XmlEscaped("got: " + c.got) << "</failure>\n  </testcase>\n";
                break;
            case Case::State::NotRun:
                out << ">\n    <error type=\"port\" message=\"" << XmlEscaped(stopReason_)
                    << "\"/>\n  </testcase>\n";
                break;
        }
    }
    out << "</testsuite>\n";
}

void PlainOutput::Value(const Command&, std::uint8_t value) { out_ << HexText(value) << '\n'; }

void PlainOutput::Shown(const Command&, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out_ << line << '\n';
    }
}

void ListenerGroup::Value(const Command& command, std::uint8_t value) {
    for (RunListener* listener : listeners_) {
        listener->Value(command, value);
    }
}

void ListenerGroup::Checked(const Command& command, bool passed, const std::string& expected,
                            const std::string& got) {
    for (RunListener* listener : listeners_) {
        listener->Checked(command, passed, expected, got);
    }
}

void ListenerGroup::Shown(const Command& command, const std::vector<std::string>& lines) {
    for (RunListener* listener : listeners_) {
        listener->Shown(command, lines);
    }
}

void ListenerGroup::Stopped(const Command& command, const std::string& reason) {
    for (RunListener* listener : listeners_) {
        listener->Stopped(command, reason);
    }
}

std::string XmlEscaped(const std::string& text) {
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
                escaped += "&#10;";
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

}  // namespace kld::cli
