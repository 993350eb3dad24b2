#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kld {

// The main window's settings file: 11 records of one or two comma-separated fields, each
// line ended by CR LF, in the working directory.
inline constexpr std::string_view kSettingsFileName = "KLD5312.ini";
inline constexpr std::string_view kSettingsHeader = "KLD5312 v1.0";

// The controls whose state the file keeps, in the order of their lines (3 to 11).
enum class SettingsControl {
    GlobalWrite,
    AutoInc,
    FastSlow,
    Drivers,
    CurrentDriver,
    Kld5310,
    Kld5312,
    Lpt1,
    Lpt2,
};
inline constexpr std::size_t kSettingsControlCount = 9;

// Check boxes and scroll bars keep a number (0/1, or the position); option buttons keep
// whether they are selected, as a Boolean field.
constexpr bool HasNumberValue(SettingsControl control) {
    return control <= SettingsControl::CurrentDriver;
}

struct ControlSetting {
    bool enabled = true;
    // A check box's 0 or 1, a scroll bar's position, an option button's 1 when selected.
    std::int16_t value = 0;
    friend bool operator==(const ControlSetting&, const ControlSetting&) = default;
};

// Everything the file holds. The position is in twips, as the window reports it.
struct SettingsRecord {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::array<ControlSetting, kSettingsControlCount> controls{};

    ControlSetting& operator[](SettingsControl control) {
        return controls[static_cast<std::size_t>(control)];
    }
    const ControlSetting& operator[](SettingsControl control) const {
        return controls[static_cast<std::size_t>(control)];
    }
    friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

// Receives what the reader applies, in the order of the file: the position, then per
// line the enabled state followed by the value.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    virtual void ApplyPosition(std::int16_t left, std::int16_t top) = 0;
    virtual void ApplyEnabled(SettingsControl control, bool enabled) = 0;
    // Returns false when the control does not take the value; the reading stops there.
    virtual bool ApplyValue(SettingsControl control, std::int16_t value) = 0;
};

struct SettingsReadResult {
    enum class Status {
        Complete,  // every line applied
        Foreign,   // empty file, or a header other than kSettingsHeader: nothing applied
        Stopped,   // the header matched; the reading stopped at `line`
    };
    Status status = Status::Foreign;
    int line = 0;        // for Stopped: the line (2 to 11) that was not fully applied
    std::string reason;  // for Foreign and Stopped: why, for a log or a test
};

// The bytes SaveSettingsFile writes.
std::string FormatSettings(const SettingsRecord& record);

// Reads the file's fields one after the other (a line end separates two fields just as a
// comma does) and applies each line once both its fields have been read. Stops at the
// first field that cannot be read as its type or value the target does not take; what was
// applied before stays.
SettingsReadResult ApplySettings(std::string_view content, SettingsTarget& target);

struct SettingsLoadResult {
    enum class Status {
        Created,     // there was no file; an empty one now stands in its place (if possible)
        Read,        // the file was read; see `read`
        Unreadable,  // the file exists but cannot be read; see `error`
    };
    Status status = Status::Created;
    SettingsReadResult read;
    std::string error;
};

// Reads the settings file at `path` into the target, creating an empty file first when
// there is none.
SettingsLoadResult LoadSettingsFile(const std::filesystem::path& path, SettingsTarget& target);

// Writes the record to a temporary file beside `path` and renames it over `path`, so that
// a failed save leaves the old file as it was. Returns the reason when it fails: the file
// and the system's message.
std::optional<std::string> SaveSettingsFile(const std::filesystem::path& path,
                                            const SettingsRecord& record);

}  // namespace kld
