#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "protocol/wire.h"

namespace kld::cli {

// The chain settings kldctl takes from the window's settings file.
struct ChainSettings {
    std::uint16_t portBase = wire::kLpt1Base;
    int drivers = 1;
    bool paced = false;
};

// The port, the driver count and the pace from the settings file at `path`, read by the
// window's rules, when it is there and readable; the defaults (LPT1, one driver, fast)
// for what it does not give. The file is only read, never created or written. `note`
// says what could not be used when the file is there but not wholly usable.
ChainSettings ReadSavedSettings(const std::filesystem::path& path, std::string& note);

}  // namespace kld::cli
