#include "cli/saved_settings.h"

#include "chain_setup/settings_file.h"

namespace kld::cli {
namespace {

// Takes what the window's controls would take, and keeps what kldctl uses of it.
class SettingsReader final : public SettingsTarget {
public:
    explicit SettingsReader(ChainSettings& settings) : settings_(settings) {}

    void ApplyPosition(std::int16_t, std::int16_t) override {}
    void ApplyDefaultPosition() override {}
    void ApplyEnabled(SettingsControl, bool) override {}

    bool ApplyValue(SettingsControl control, std::int16_t value) override {
        switch (control) {
            case SettingsControl::GlobalWrite:
            case SettingsControl::AutoInc:
                return value == 0 || value == 1;
            case SettingsControl::FastSlow:
                if (value != 0 && value != 1) {
                    return false;
                }
                settings_.paced = value == 0;
                return true;
            case SettingsControl::Drivers:
                if (value < 1 || value > wire::kMaxDrivers) {
                    return false;
                }
                settings_.drivers = value;
                return true;
            case SettingsControl::CurrentDriver:
                return value >= 1 && value <= settings_.drivers;
            case SettingsControl::Kld5310:
            case SettingsControl::Kld5312:
                return true;
            case SettingsControl::Lpt1:
            case SettingsControl::Lpt2:
                // Selecting an option picks its port; clearing one picks nothing.
                if (value != 0) {
                    settings_.portBase =
                        control == SettingsControl::Lpt1 ? wire::kLpt1Base : wire::kLpt2Base;
                }
                return true;
        }
        return false;
    }

private:
    ChainSettings& settings_;
};

}  // namespace

ChainSettings ReadSavedSettings(const std::filesystem::path& path, std::string& note) {
    ChainSettings settings;
    SettingsReader reader(settings);
    SettingsFile file(path);
    // Read with the window's rules; a missing file is left missing.
    const SettingsLoadResult& load = file.Load(reader, SettingsFile::Missing::Leave);
    const std::string name = path.string();
    if (load.status == SettingsLoadResult::Status::Unreadable) {
        note = "the settings file cannot be read (" + load.error +
               "), so its settings are not used. Make it a regular file you may read, or give "
               "--lpt, --drivers and --slow or --fast.";
    } else if (load.status != SettingsLoadResult::Status::Read) {
        return settings;
    } else if (load.read.status == SettingsReadResult::Status::Stopped) {
        note = "the settings file " + name + " is read up to line " +
               std::to_string(load.read.line) + " only (" + load.read.reason +
               "); the settings before that line are used.";
    } else if (load.read.status == SettingsReadResult::Status::Foreign &&
               load.read.reason != "the file is empty") {
        note = name + " is not a settings file of the bench (" + load.read.reason +
               "), so its settings are not used.";
    }
    return settings;
}

}  // namespace kld::cli
