#pragma once

// What the settings file's tests ask of a run, and of the files they made, in a child
// process as another user (tests/support/second_user.h).
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/settings_file/settings_fixture.h"
#include "tests/support/second_user.h"

namespace kld {

inline const char* StatusName(SettingsLoadResult::Status status) {
    switch (status) {
        case SettingsLoadResult::Status::Created:
            return "Created";
        case SettingsLoadResult::Status::Absent:
            return "Absent";
        case SettingsLoadResult::Status::Read:
            return "Read";
        case SettingsLoadResult::Status::Unreadable:
            return "Unreadable";
    }
    return "?";
}

// Load then Save, as a run does: the load's status and error, then the save's message.
inline std::string LoadAndSave(const std::filesystem::path& path) {
    SettingsFile file(path);
    RecordingTarget target;
    const SettingsLoadResult& load = file.Load(target);
    const std::optional<std::string> saved = file.Save(ExampleRecord());
    return std::string(StatusName(load.status)) + " | " + load.error + " | " +
           saved.value_or("saved");
}

struct Inode {
    dev_t device;
    ino_t number;
    bool operator==(const Inode&) const = default;
};

inline Inode InodeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return {status.st_dev, status.st_ino};
}

inline struct stat StatOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status;
}

}  // namespace kld
