#include "settings_file/settings_format.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "text_util/printable_text.h"

namespace kld {
namespace {

constexpr std::string_view kTrue = "#TRUE#";
constexpr std::string_view kFalse = "#FALSE#";
constexpr std::string_view kLineEnd = "\r\n";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

struct Field {
    std::string_view text;
    bool quoted = false;
};

// The part of the content the reader may look at: up to kSettingsLineCount lines of at
// most kSettingsLineLimit bytes each. `cut` says why the content goes on beyond `text`.
struct BoundedText {
    std::string_view text;
    std::string cut;
};

BoundedText Bound(std::string_view content) {
    std::size_t pos = 0;
    std::size_t lineStart = 0;
    std::size_t lines = 0;
    while (pos < content.size()) {
        if (IsLineEnd(content[pos])) {
            pos += content.substr(pos, 2) == kLineEnd ? 2 : 1;
            lineStart = pos;
            if (++lines == kSettingsLineCount && pos < content.size()) {
                return {content.substr(0, pos), "the settings end with line " +
                                                    std::to_string(kSettingsLineCount) +
                                                    "; nothing after it is read"};
            }
        } else if (pos - lineStart == kSettingsLineLimit) {
            return {content.substr(0, pos), "line " + std::to_string(lines + 1) +
                                                " is longer than " +
                                                std::to_string(kSettingsLineLimit) + " bytes"};
        } else {
            ++pos;
        }
    }
    return {content, {}};
}

// Hands out the fields of the file one after the other. A comma and a line end both end
// a field; blanks around an unquoted field are not part of it, and whatever follows the
// closing quotation mark of a quoted field up to the next separator is skipped. A field
// that runs into the end of the bounded text, where the file goes on, cannot be read.
class FieldReader {
public:
    explicit FieldReader(std::string_view content) : bounded_(Bound(content)) {}

    bool AtEnd() const { return pos_ >= text().size(); }

    // The next field, or nothing (with the reason) when there is none to read.
    std::optional<Field> Next(std::string& reason) {
        const std::string_view view = text();
        if (AtEnd()) {
            reason = Cut() ? bounded_.cut : "the file ends before this field";
            return std::nullopt;
        }
        while (pos_ < view.size() && IsBlank(view[pos_])) {
            ++pos_;
        }
        Field field;
        if (pos_ < view.size() && view[pos_] == '"') {
            const std::size_t close = view.find('"', pos_ + 1);
            if (close == std::string_view::npos) {
                reason = Cut() ? bounded_.cut : "a quotation mark is not closed";
                pos_ = view.size();
                return std::nullopt;
            }
            field = {view.substr(pos_ + 1, close - pos_ - 1), true};
            pos_ = close + 1;
            SkipToSeparator();
        } else {
            const std::size_t start = pos_;
            SkipToSeparator();
            if (AtEnd() && Cut()) {
                reason = bounded_.cut;
                return std::nullopt;
            }
            std::size_t end = pos_;
            while (end > start && IsBlank(view[end - 1])) {
                --end;
            }
            field = {view.substr(start, end - start), false};
        }
        SkipSeparator();
        return field;
    }

private:
    std::string_view text() const { return bounded_.text; }
    bool Cut() const { return !bounded_.cut.empty(); }

    void SkipToSeparator() {
        while (pos_ < text().size() && text()[pos_] != ',' && !IsLineEnd(text()[pos_])) {
            ++pos_;
        }
    }

    void SkipSeparator() {
        if (AtEnd()) {
            return;
        }
        if (text()[pos_] == ',') {
            ++pos_;
        } else if (text().substr(pos_, 2) == kLineEnd) {
            pos_ += 2;
        } else {
            ++pos_;  // a lone CR or LF
        }
    }

    BoundedText bounded_;
    std::size_t pos_ = 0;
};

// Plain decimal with an optional fraction, rounded to the nearest whole number (halves
// away from zero).
std::optional<double> ParseWholeNumber(const Field& field, std::string& reason) {
    const std::string_view text = field.text;
    double number = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (field.quoted || text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(number)) {
        reason = QuotedText(text) + " is not a number";
        return std::nullopt;
    }
    return std::round(number);
}

bool FitsInt16(double whole) { return whole >= -32768.0 && whole <= 32767.0; }

// A whole number within -32768 to 32767.
std::optional<std::int16_t> ParseInt16(const Field& field, std::string& reason) {
    const std::optional<double> whole = ParseWholeNumber(field, reason);
    if (whole && !FitsInt16(*whole)) {
        reason = PrintableText(field.text) + " does not fit a 16-bit integer";
        return std::nullopt;
    }
    return whole ? std::optional<std::int16_t>(static_cast<std::int16_t>(*whole)) : std::nullopt;
}

std::optional<bool> ParseBool(const Field& field, std::string& reason) {
    if (!field.quoted && field.text == kTrue) {
        return true;
    }
    if (!field.quoted && field.text == kFalse) {
        return false;
    }
    reason = QuotedText(field.text) + " is neither #TRUE# nor #FALSE#";
    return std::nullopt;
}

std::optional<bool> ReadBool(FieldReader& reader, std::string& reason) {
    const std::optional<Field> field = reader.Next(reason);
    return field ? ParseBool(*field, reason) : std::nullopt;
}

std::optional<std::int16_t> ReadInt16(FieldReader& reader, std::string& reason) {
    const std::optional<Field> field = reader.Next(reason);
    return field ? ParseInt16(*field, reason) : std::nullopt;
}

std::optional<double> ReadWholeNumber(FieldReader& reader, std::string& reason) {
    const std::optional<Field> field = reader.Next(reason);
    return field ? ParseWholeNumber(*field, reason) : std::nullopt;
}

std::string_view BoolToken(bool value) { return value ? kTrue : kFalse; }

// Reads the header: nothing when it is the settings header, otherwise why the file
// applies nothing.
std::optional<SettingsReadResult> ReadHeader(FieldReader& reader) {
    using Status = SettingsReadResult::Status;
    if (reader.AtEnd()) {
        return SettingsReadResult{Status::Foreign, 1, "the file is empty"};
    }
    std::string reason;
    const std::optional<Field> header = reader.Next(reason);
    if (!header) {
        return SettingsReadResult{Status::Foreign, 1, "the header cannot be read: " + reason, true};
    }
    if (header->text == kSettingsHeader) {
        return std::nullopt;
    }
    // Only the bench writes its header; any other first line is someone else's file,
    // whose content is not shown.
    if (!SameIgnoringCase(header->text, kSettingsHeader)) {
        return SettingsReadResult{Status::Foreign, 1, "its first line is not the settings header",
                                  true};
    }
    return SettingsReadResult{Status::Foreign, 1, "the header is " + QuotedText(header->text)};
}

}  // namespace

std::string FormatSettings(const SettingsRecord& record) {
    std::string out;
    out.append("\"").append(kSettingsHeader).append("\"").append(kLineEnd);
    out.append(std::to_string(record.left))
        .append(",")
        .append(std::to_string(record.top))
        .append(kLineEnd);
    for (std::size_t i = 0; i < kSettingsControlCount; ++i) {
        const ControlSetting& setting = record.controls[i];
        out.append(BoolToken(setting.enabled)).append(",");
        if (HasNumberValue(static_cast<SettingsControl>(i))) {
            out.append(std::to_string(setting.value));
        } else {
            out.append(BoolToken(setting.value != 0));
        }
        out.append(kLineEnd);
    }
    return out;
}

bool IsSettingsContent(std::string_view content) {
    FieldReader reader(content);
    const std::optional<SettingsReadResult> foreign = ReadHeader(reader);
    return !foreign || !foreign->notSettings;
}

SettingsReadResult ApplySettings(std::string_view content, SettingsTarget& target) {
    using Status = SettingsReadResult::Status;
    FieldReader reader(content);
    if (std::optional<SettingsReadResult> foreign = ReadHeader(reader)) {
        return *foreign;
    }
    std::string reason;

    // A place beyond 16 bits was saved from a wide desktop; it costs the place, not the
    // rest of the settings.
    const std::optional<double> left = ReadWholeNumber(reader, reason);
    const std::optional<double> top = left ? ReadWholeNumber(reader, reason) : std::nullopt;
    if (!top) {
        return {Status::Stopped, 2, reason};
    }
    if (FitsInt16(*left) && FitsInt16(*top)) {
        target.ApplyPosition(static_cast<std::int16_t>(*left), static_cast<std::int16_t>(*top));
    } else {
        target.ApplyDefaultPosition();
    }

    for (std::size_t i = 0; i < kSettingsControlCount; ++i) {
        const auto control = static_cast<SettingsControl>(i);
        const int line = static_cast<int>(i) + 3;
        const std::optional<bool> enabled = ReadBool(reader, reason);
        std::optional<std::int16_t> value;
        if (enabled && HasNumberValue(control)) {
            value = ReadInt16(reader, reason);
        } else if (enabled) {
            const std::optional<bool> selected = ReadBool(reader, reason);
            if (selected) {
                value = *selected ? 1 : 0;
            }
        }
        if (!value) {
            return {Status::Stopped, line, reason};
        }
        target.ApplyEnabled(control, *enabled);
        if (!target.ApplyValue(control, *value)) {
            return {Status::Stopped, line,
                    "the control does not take the value " + std::to_string(*value)};
        }
    }
    return {Status::Complete, 0, {}};
}

}  // namespace kld
