#include "cli/saved_settings.h"

#include "chain_setup/chain_setup.h"
#include "chain_sim/driver_chain.h"
#include "chain_sim/simulated_port.h"
#include "serial_link/serial_link.h"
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

ChainSettings ReadSavedSettings(const std::filesystem::path& path, std::string& note) {
    // The setup pushes each value into a link; reading the settings sends nothing, so the
    // link's port is a simulated chain that nobody looks at.
    sim::DriverChain chain;
    sim::SimulatedPort port(chain);
    SteadyTickCounter ticks;
    SerialLink link(port, ticks);
    ChainSetup setup(link);
    note = ApplySavedSettings(path, setup);
    return {setup.PortBase(), setup.Drivers(), !setup.Fast()};
}

}  // namespace kld::cli
