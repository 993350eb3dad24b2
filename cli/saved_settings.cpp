/*
 * Loads a settings file into a chain setup and reports which of its values were taken. The file
 * reader calls NotedSetupSettings for the settings it finds; that class hands each call on to the
 * setup and sets a flag in SavedSettings when a port, driver or pace value is accepted.
 * ApplySavedSettings then turns the load status into a problem text for the user, or leaves it
 * empty. TakenSettingsText only formats values its caller has already chosen.
 */
#include "cli/saved_settings.h"

#include "chain_setup/chain_setup.h"
#include "settings_file/settings_file.h"
#include "settings_file/setup_settings.h"

namespace kld::cli {
namespace {

// The setup's lines reach the setup, and each line it takes is noted.
class NotedSetupSettings final : public SettingsTarget {
public:
    NotedSetupSettings(ChainSetup& setup, SavedSettings& noted) : setup_(setup), noted_(noted) {}

    void ApplyPosition(std::int16_t left, std::int16_t top) override {
        setup_.ApplyPosition(left, top);
    }
    void ApplyDefaultPosition() override { setup_.ApplyDefaultPosition(); }
    void ApplyEnabled(SettingsControl control, bool enabled) override {
        setup_.ApplyEnabled(control, enabled);
    }
    // A value the setup refuses is reported back as false and leaves the flags alone, so a flag
    // means taken, not merely present in the file.
    bool ApplyValue(SettingsControl control, std::int16_t value) override {
        if (!setup_.ApplyValue(control, value)) {
            return false;
        }
        // The flags gather over many calls, hence |=: with a plain assignment a Drivers value
        // arriving after Lpt2 would clear `port` again.
        noted_.port |= control == SettingsControl::Lpt1 || control == SettingsControl::Lpt2;
        noted_.drivers |= control == SettingsControl::Drivers;
        noted_.pace |= control == SettingsControl::FastSlow;
        return true;
    }

private:
    SetupSettings setup_;
    SavedSettings& noted_;
};

}  // namespace

SavedSettings ApplySavedSettings(const std::filesystem::path& path, ChainSetup& setup) {
    SavedSettings saved;
    NotedSetupSettings target(setup, saved);
    SettingsFile file(path);
    // Read with the window's rules; a missing file is left missing.
    const SettingsLoadResult& load = file.Load(target, SettingsFile::Missing::Leave);
    const std::string name = path.string();
    if (load.status == SettingsLoadResult::Status::Unreadable) {
        saved.problem = "the settings file cannot be read (" + load.error +
                        "), so its settings are not used. Make it a regular file you may read, "
                        "or give --lpt, --drivers and --slow or --fast, or --no-settings.";
        return saved;
    }
    // Any other status than Read, such as a missing file, is no problem to report: the result goes
    // back with an empty text and no flag set.
    if (load.status != SettingsLoadResult::Status::Read) {
        return saved;
    }
    // Flags set before the stop are kept, in line with the message.
    if (load.read.status == SettingsReadResult::Status::Stopped) {
        saved.problem = "the settings file " + name + " is read up to line " +
                        std::to_string(load.read.line) + " only (" + load.read.reason +
                        "); the settings before that line are used.";
    }
    // An empty file is passed over in silence. It is recognised by the wording of the reason, so
    // this text must match the reader's exactly.
    if (load.read.status == SettingsReadResult::Status::Foreign &&
        load.read.reason != "the file is empty") {
        saved.problem = name + " is not a settings file of the bench (" + load.read.reason +
                        "), so its settings are not used.";
    }
    return saved;
}

std::string TakenSettingsText(const std::filesystem::path& path, const TakenValues& taken) {
    std::string text = "settings from " + path.string() + ":";
    for (std::size_t i = 0; i < taken.size(); ++i) {
        text += (i == 0 ? " " : ", ") + taken[i].first + " " + taken[i].second;
    }
    return text;
}

}  // namespace kld::cli
