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
};

// The bytes a save writes.
std::string FormatSettings(const SettingsRecord& record);

// Reads the file's fields one after the other (a line end separates two fields just as a
// comma does) and applies each line once both its fields have been read. Stops at the
// first field that cannot be read as its type or value the target does not take; what was
// applied before stays. Looks at no more than the first kSettingsReadLimit bytes: a field
// that reaches past kSettingsLineLimit bytes of its line or past the last line the reader
// may use cannot be read.
SettingsReadResult ApplySettings(std::string_view content, SettingsTarget& target);

struct SettingsLoadResult {
    enum class Status {
        Created,     // there was no file; an empty one now marks the place
        Absent,      // there was no file and none was made (a link to a file not there yet,
                     // or a folder that takes no new file); `error` says why
        Read,        // the file was read; see `read`
        Unreadable,  // something is there that cannot be read; see `error`
    };
    Status status = Status::Created;
    SettingsReadResult read;
    std::string error;  // "path": reason
};

// The settings file of one run: Load at start-up, Save at Exit. It remembers what Load
// found, so that Save leaves alone a file that could not be read.
class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path = std::filesystem::path(kSettingsFileName));

    // What Load does where there is no file: mark the place with an empty one (the
    // window's start-up), or leave the folder as it is (a reader that never writes).
    enum class Missing { Create, Leave };

    // Reads the file into the target. A missing file is created empty (never through a
    // link) unless told to leave it; only a regular file is read, opened without blocking,
    // and only as much of it as ApplySettings can use.
    const SettingsLoadResult& Load(SettingsTarget& target, Missing missing = Missing::Create);

    // What the start-up tells the user after Load: nothing, or why the file could not be
    // read and what Exit will do with it.
    std::optional<std::string> LoadMessage() const;

    // Writes the record: nothing on success, otherwise the message to show (what happened,
    // what became of the file that was there, and the fix). A file Load could not read, a
    // read-only file and anything but a regular file are left as they are. A link stays a
    // link and the file it leads to is written. A file with other hard links, or in a folder
    // that takes no new file, or whose owner a new file could not keep, is written in place;
    // any other is replaced by a complete, synced new file so that a failed save leaves the
    // old one as it was.
    std::optional<std::string> Save(const SettingsRecord& record) const;

private:
    std::filesystem::path path_;
    SettingsLoadResult loaded_;
    bool wasLoaded_ = false;
};

// Whether two paths name the same file: the same file on disk when both exist (through
// links and hard links), otherwise the same place once every link is followed. For refusing
// a capture that would overwrite the settings file.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kld
