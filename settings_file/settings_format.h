#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kld {

// The lines of the main window's settings file, written and read. No Qt, no system calls.
//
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

// How much of a file the reader looks at, so that any file costs bounded memory and time.
// The program writes 11 lines of at most 17 bytes; a line end separates fields just as a
// comma does, so a hand-written file may spread the 21 fields over 21 lines. A line may be
// 256 bytes long, line end excluded: room for blanks and long fractions in hand-edited
// files. Nothing after the 21st line end is read.
inline constexpr std::size_t kSettingsLineLimit = 256;
inline constexpr std::size_t kSettingsLineCount = 21;
// Enough bytes to hold every line the reader may look at, each with a CR LF.
inline constexpr std::size_t kSettingsReadLimit = kSettingsLineCount * (kSettingsLineLimit + 2);

// Receives what the reader applies, in the order of the file: the position, then per
// line the enabled state followed by the value.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    virtual void ApplyPosition(std::int16_t left, std::int16_t top) = 0;
    // Line 2 holds numbers, but one of them does not fit 16 bits (a place saved on a wide
    // desktop): the window goes to its default place and the reading goes on.
    virtual void ApplyDefaultPosition() = 0;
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
    // For Foreign: the file is not empty and its first field is not the settings header in
    // any letter case. Such a file is someone else's: its content is never shown.
    bool notSettings = false;
};

// The bytes a save writes.
std::string FormatSettings(const SettingsRecord& record);

// Whether `content` is a settings file of the bench: empty, or its first field the
// settings header in any letter case.
bool IsSettingsContent(std::string_view content);

// Reads the file's fields one after the other (a line end separates two fields just as a
// comma does) and applies each line once both its fields have been read. Stops at the
// first field that cannot be read as its type or value the target does not take; what was
// applied before stays. Looks at no more than the first kSettingsReadLimit bytes: a field
// that reaches past kSettingsLineLimit bytes of its line or past the last line the reader
// may use cannot be read.
SettingsReadResult ApplySettings(std::string_view content, SettingsTarget& target);

}  // namespace kld
