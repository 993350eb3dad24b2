#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kld {
class ChainSetup;
}

namespace kld::cli {

// What the settings file gave a run.
struct SavedSettings {
    // What could not be used when the file is there but not wholly usable, for the user;
    // otherwise empty.
    std::string problem;
    // The lines the setup took from the file.
    bool port = false;
    bool drivers = false;
    bool pace = false;
};

// Gives `setup` what the settings file at `path` holds for the chain, by the window's
// rules, when the file is there and readable: the port, the driver count, the current
// driver, the pace, global write and auto-increment. The file is only read, never created
// or written.
SavedSettings ApplySavedSettings(const std::filesystem::path& path, ChainSetup& setup);

// The values a run takes from the settings file, as the reports name them: "port" "LPT2
// 278h", "drivers" "16", "pace" "slow" or "fast"; only those the file gave and the command
// line left open.
using TakenValues = std::vector<std::pair<std::string, std::string>>;

// "settings from ./KLD5312.ini: port LPT2 278h, drivers 16", as a run says it.
std::string TakenSettingsText(const std::filesystem::path& path, const TakenValues& taken);

}  // namespace kld::cli
