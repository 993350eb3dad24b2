// Any bytes as the settings file: the reader never crashes or hangs, stops at the first
// line it cannot apply, and applies exactly the lines before it, in the file's order. It
// calls a file someone else's exactly when the header check does.
// What it applied, written out again and read back, applies the same values. Nothing
// beyond the bytes a start-up reads changes what is applied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings_file/settings_format.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct Applied {
    enum class Kind { Position, DefaultPosition, Enabled, Value, Refused };
    Kind kind;
    int line;
    std::int16_t first;
    std::int16_t second;
    bool operator==(const Applied&) const = default;
};

// Takes values the way the main window's controls do: check boxes 0 or 1, the driver
// count 1 to 16, the current driver 1 to the count, option buttons selected or not.
class RecordingTarget final : public kld::SettingsTarget {
public:
    void ApplyPosition(std::int16_t left, std::int16_t top) override {
        log.push_back({Applied::Kind::Position, 2, left, top});
        record.left = left;
        record.top = top;
    }
    void ApplyDefaultPosition() override {
        log.push_back({Applied::Kind::DefaultPosition, 2, 0, 0});
    }
    void ApplyEnabled(kld::SettingsControl control, bool enabled) override {
        log.push_back({Applied::Kind::Enabled, LineOf(control), enabled, 0});
        record[control].enabled = enabled;
    }
    bool ApplyValue(kld::SettingsControl control, std::int16_t value) override {
        using enum kld::SettingsControl;
        const bool taken = control == Drivers         ? value >= 1 && value <= 16
                           : control == CurrentDriver ? value >= 1 && value <= record[Drivers].value
                                                      : value == 0 || value == 1;
        log.push_back(
            {taken ? Applied::Kind::Value : Applied::Kind::Refused, LineOf(control), value, 0});
        if (taken) {
            record[control].value = value;
        }
        return taken;
    }

    static int LineOf(kld::SettingsControl control) { return static_cast<int>(control) + 3; }

    std::vector<Applied> log;
    kld::SettingsRecord record = Start();

private:
    static kld::SettingsRecord Start() {
        kld::SettingsRecord start;
        start[kld::SettingsControl::Drivers].value = 1;
        start[kld::SettingsControl::CurrentDriver].value = 1;
        return start;
    }
};

// The calls a reader that stopped at `stop` (12: never) must have made: the position,
// then enabled and value per line, line after line; at the stop line at most the enabled
// state, and only when the value was refused.
void RequireOrder(const std::vector<Applied>& log, int stop) {
    std::size_t next = 0;
    if (stop > 2) {
        Require(log.size() > next && (log[next].kind == Applied::Kind::Position ||
                                      log[next].kind == Applied::Kind::DefaultPosition));
        ++next;
    }
    for (int line = 3; line < stop && line <= 11; ++line) {
        Require(log.size() > next + 1);
        Require(log[next].kind == Applied::Kind::Enabled && log[next].line == line);
        Require(log[next + 1].kind == Applied::Kind::Value && log[next + 1].line == line);
        next += 2;
    }
    if (stop <= 11 && next < log.size()) {
        Require(log.size() == next + 2);
        Require(log[next].kind == Applied::Kind::Enabled && log[next].line == stop);
        Require(log[next + 1].kind == Applied::Kind::Refused && log[next + 1].line == stop);
        next += 2;
    }
    Require(next == log.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    using Status = kld::SettingsReadResult::Status;

    RecordingTarget target;
    const kld::SettingsReadResult result = kld::ApplySettings(content, target);

    RecordingTarget bounded;
    const kld::SettingsReadResult boundedResult =
        kld::ApplySettings(content.substr(0, kld::kSettingsReadLimit), bounded);
    Require(boundedResult.status == result.status && boundedResult.line == result.line);
    Require(bounded.log == target.log);
    Require(result.notSettings == !kld::IsSettingsContent(content));
    Require(!result.notSettings || result.status == Status::Foreign);
    switch (result.status) {
        case Status::Foreign:
            Require(target.log.empty());
            return 0;
        case Status::Stopped:
            Require(result.line >= 2 && result.line <= 11);
            RequireOrder(target.log, result.line);
            break;
        case Status::Complete:
            RequireOrder(target.log, 12);
            break;
    }

    // Written out and read back, the applied state is the same: nothing was read one way
    // and written another. A default place leaves the record's place as it was.
    RecordingTarget again;
    const kld::SettingsReadResult reread =
        kld::ApplySettings(kld::FormatSettings(target.record), again);
    Require(reread.status == Status::Complete);
    Require(again.record == target.record);
    return 0;
}
