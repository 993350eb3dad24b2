#pragma once

#include <filesystem>
#include <string>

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

}  // namespace kld::cli
