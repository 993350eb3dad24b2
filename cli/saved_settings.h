#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "protocol/wire.h"

namespace kld {
class ChainSetup;
}

namespace kld::cli {

// Gives `setup` what the settings file at `path` holds for the chain, by the window's
// rules, when the file is there and readable: the port, the driver count, the current
// driver, the pace, global write and auto-increment. The file is only read, never created
// or written. Returns what could not be used when the file is there but not wholly usable,
// for the user; otherwise nothing.
std::string ApplySavedSettings(const std::filesystem::path& path, ChainSetup& setup);

// The chain settings kldctl takes from the window's settings file.
struct ChainSettings {
    std::uint16_t portBase = wire::kLpt1Base;
    int drivers = 1;
    bool paced = false;
};

// The port, the driver count and the pace that ApplySavedSettings gives a setup that
// starts as the window's does (LPT1, one driver, fast), before kldctl has a chain to set
// up. `note` is what ApplySavedSettings returned.
ChainSettings ReadSavedSettings(const std::filesystem::path& path, std::string& note);

}  // namespace kld::cli
