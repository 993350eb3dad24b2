#include "chain_setup/settings_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kld {
namespace {

constexpr std::string_view kTrue = "#TRUE#";
constexpr std::string_view kFalse = "#FALSE#";
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

struct Field {
    std::string_view text;
    bool quoted = false;
};

// Hands out the fields of the file one after the other. A comma and a line end both end
// a field; blanks around an unquoted field are not part of it, and whatever follows the
// closing quotation mark of a quoted field up to the next separator is skipped.
class FieldReader {
public:
    explicit FieldReader(std::string_view content) : text_(content) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // The next field, or nothing (with the reason) when there is none to read.
    std::optional<Field> Next(std::string& reason) {
        if (AtEnd()) {
            reason = "the file ends before this field";
            return std::nullopt;
        }
        while (pos_ < text_.size() && IsBlank(text_[pos_])) {
            ++pos_;
        }
        Field field;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            const std::size_t close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos) {
                reason = "a quotation mark is not closed";
                pos_ = text_.size();
                return std::nullopt;
            }
            field = {text_.substr(pos_ + 1, close - pos_ - 1), true};
            pos_ = close + 1;
            while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) {
                ++pos_;
            }
        } else {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) {
                ++pos_;
            }
            std::size_t end = pos_;
            while (end > start && IsBlank(text_[end - 1])) {
                --end;
            }
            field = {text_.substr(start, end - start), false};
        }
        SkipSeparator();
        return field;
    }

private:
    void SkipSeparator() {
        if (AtEnd()) {
            return;
        }
        if (text_[pos_] == ',') {
            ++pos_;
        } else if (text_.substr(pos_, 2) == kLineEnd) {
            pos_ += 2;
        } else {
            ++pos_;  // a lone CR or LF
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Plain decimal with an optional fraction, rounded to the nearest whole number (halves
// away from zero), within -32768 to 32767.
std::optional<std::int16_t> ParseInt16(const Field& field, std::string& reason) {
    const std::string_view text = field.text;
    double number = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (field.quoted || text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(number)) {
        reason = "\"" + std::string(text) + "\" is not a number";
        return std::nullopt;
    }
    const double rounded = std::round(number);
    if (rounded < -32768.0 || rounded > 32767.0) {
        reason = std::string(text) + " does not fit a 16-bit integer";
        return std::nullopt;
    }
    return static_cast<std::int16_t>(rounded);
}

std::optional<bool> ParseBool(const Field& field, std::string& reason) {
    if (!field.quoted && field.text == kTrue) {
        return true;
    }
    if (!field.quoted && field.text == kFalse) {
        return false;
    }
    reason = "\"" + std::string(field.text) + "\" is neither #TRUE# nor #FALSE#";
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

std::string_view BoolToken(bool value) { return value ? kTrue : kFalse; }

std::string DescribeFailure(const std::filesystem::path& path, const std::string& why) {
    return "\"" + path.string() + "\": " + why;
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

SettingsReadResult ApplySettings(std::string_view content, SettingsTarget& target) {
    using Status = SettingsReadResult::Status;
    FieldReader reader(content);
    if (reader.AtEnd()) {
        return {Status::Foreign, 1, "the file is empty"};
    }
    std::string reason;
    const std::optional<Field> header = reader.Next(reason);
    if (!header) {
        return {Status::Foreign, 1, "the header cannot be read: " + reason};
    }
    if (header->text != kSettingsHeader) {
        return {Status::Foreign, 1, "the header is \"" + std::string(header->text) + "\""};
    }

    const std::optional<std::int16_t> left = ReadInt16(reader, reason);
    const std::optional<std::int16_t> top = left ? ReadInt16(reader, reason) : std::nullopt;
    if (!top) {
        return {Status::Stopped, 2, reason};
    }
    target.ApplyPosition(*left, *top);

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

SettingsLoadResult LoadSettingsFile(const std::filesystem::path& path, SettingsTarget& target) {
    using Status = SettingsLoadResult::Status;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // An empty file marks the place; if it cannot be created, the save at exit says why.
        std::ofstream create(path, std::ios::binary);
        return {Status::Created, {}, {}};
    }
    if (error) {
        return {Status::Unreadable, {}, DescribeFailure(path, error.message())};
    }
    if (std::filesystem::is_directory(status)) {
        return {Status::Unreadable, {}, DescribeFailure(path, "it is a folder, not a file")};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {
            Status::Unreadable, {}, DescribeFailure(path, std::generic_category().message(errno))};
    }
    std::string content;
    try {
        // The file buffer throws when the system fails a read (a failing disk or share).
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure& failure) {
        return {Status::Unreadable,
                {},
                DescribeFailure(path,
                                "the file cannot be read to its end: " + failure.code().message())};
    }
    return {Status::Read, ApplySettings(content, target), {}};
}

std::optional<std::string> SaveSettingsFile(const std::filesystem::path& path,
                                            const SettingsRecord& record) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const std::string bytes = FormatSettings(record);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return DescribeFailure(temporary, std::generic_category().message(errno));
        }
        errno = 0;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            // The stream keeps no reason of its own; the system's is the last one it met.
            const int reason = errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return DescribeFailure(
                temporary,
                "the file could not be written in full" +
                    (reason != 0 ? ": " + std::generic_category().message(reason) : std::string()));
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return DescribeFailure(path, error.message());
    }
    return std::nullopt;
}

}  // namespace kld
