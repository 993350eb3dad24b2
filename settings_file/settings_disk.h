#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "settings_file/settings_file.h"

// What the settings file needs of the system: one implementation per platform, which
// CMake picks.
namespace kld::settings_disk {

// What the start-up found at the settings file's place; `content` holds the bytes read.
struct ReadOutcome {
    SettingsLoadResult::Status status = SettingsLoadResult::Status::Created;
    std::string content;
    std::string error;
};

// Reads up to kSettingsReadLimit bytes of the regular file at `path` (links followed),
// without blocking; a missing file is created empty unless told to leave it.
ReadOutcome ReadBounded(const std::filesystem::path& path, SettingsFile::Missing missing);

// Writes `bytes` to `target`, which is no link: nothing on success, otherwise the message
// to show. Anything but a regular file, and a read-only file, are left as they are.
std::optional<std::string> WriteSettingsFile(const std::filesystem::path& target,
                                             const std::string& bytes);

}  // namespace kld::settings_disk
