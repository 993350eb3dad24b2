#include "cli/saved_settings.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "chain_setup/settings_file.h"

namespace kld::cli {
namespace {

// Takes what the window's controls would take, and keeps what kldctl uses of it.
class SettingsReader final : public SettingsTarget {
public:
    explicit SettingsReader(ChainSettings& settings) : settings_(settings) {}

    void ApplyPosition(std::int16_t, std::int16_t) override {}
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
    const std::string name = path.string();
    // Read here rather than through LoadSettingsFile, which creates a missing file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != ENOENT) {
            note = "the settings file " + name + " cannot be read (" +
                   std::generic_category().message(errno) +
                   "), so its settings are not used. Make it readable, or give --lpt, "
                   "--drivers and --slow or --fast.";
        }
        return settings;
    }
    std::string content;
    try {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure& failure) {
        note = "the settings file " + name + " cannot be read to its end (" +
               failure.code().message() + "), so its settings are not used.";
        return settings;
    }
    SettingsReader reader(settings);
    const SettingsReadResult read = ApplySettings(content, reader);
    if (read.status == SettingsReadResult::Status::Stopped) {
        note = "the settings file " + name + " is read up to line " + std::to_string(read.line) +
               " only (" + read.reason + "); the settings before that line are used.";
    } else if (read.status == SettingsReadResult::Status::Foreign && !content.empty()) {
        note = name + " is not a settings file of the bench (" + read.reason +
               "), so its settings are not used.";
    }
    return settings;
}

}  // namespace kld::cli
