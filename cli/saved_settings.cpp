#include "cli/saved_settings.h"

#include "chain_setup/chain_setup.h"
#include "settings_file/settings_file.h"
#include "settings_file/setup_settings.h"

namespace kld::cli {

std::string ApplySavedSettings(const std::filesystem::path& path, ChainSetup& setup) {
    SetupSettings target(setup);
    SettingsFile file(path);
    // Read with the window's rules; a missing file is left missing.
    const SettingsLoadResult& load = file.Load(target, SettingsFile::Missing::Leave);
    const std::string name = path.string();
    if (load.status == SettingsLoadResult::Status::Unreadable) {
        return "the settings file cannot be read (" + load.error +
               "), so its settings are not used. Make it a regular file you may read, or give "
               "--lpt, --drivers and --slow or --fast.";
    }
    if (load.status != SettingsLoadResult::Status::Read) {
        return {};
    }
    if (load.read.status == SettingsReadResult::Status::Stopped) {
        return "the settings file " + name + " is read up to line " +
               std::to_string(load.read.line) + " only (" + load.read.reason +
               "); the settings before that line are used.";
    }
    if (load.read.status == SettingsReadResult::Status::Foreign &&
        load.read.reason != "the file is empty") {
        return name + " is not a settings file of the bench (" + load.read.reason +
               "), so its settings are not used.";
    }
    return {};
}

}  // namespace kld::cli
