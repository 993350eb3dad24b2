#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "settings_file/settings_format.h"

namespace kld {

struct SettingsLoadResult {
    enum class Status {
        Created,     // there was no file; an empty one now marks the place
        Absent,      // there was no file and none was made (a link to a file not there yet,
                     // or a folder that takes no new file); `error` says why
        Read,        // the file was read; see `read`
        Unreadable,  // something is there that cannot be read, or that is not a settings file
                     // of the bench (see SettingsReadResult::notSettings), or a link another
                     // user made; see `error`
    };
    Status status = Status::Created;
    SettingsReadResult read;
    std::string error;  // "path": reason
};

// The settings file of one run: Load at start-up, Save at Exit. It remembers what Load
// found, so that Save leaves alone a file that could not be read.
class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path = std::filesystem::path(kSettingsFileName));

    // What Load does where there is no file: mark the place with an empty one (the
    // window's start-up), or leave the folder as it is (a reader that never writes).
    enum class Missing { Create, Leave };

    // Reads the file into the target. A missing file is created empty (never through a
    // link) unless told to leave it; only a regular file is read, opened without blocking,
    // and only as much of it as ApplySettings can use. A link is followed only when it is
    // the user's own or the administrator's.
    const SettingsLoadResult& Load(SettingsTarget& target, Missing missing = Missing::Create);

    // What the start-up tells the user after Load: nothing, or why the file could not be
    // read and what Exit will do with it.
    std::optional<std::string> LoadMessage() const;

    // Writes the record: nothing on success, otherwise the message to show (what happened,
    // what became of the file that was there, and the fix). A file Load could not read, a
    // file that is not a settings file now, a read-only file and anything but a regular file
    // are left as they are. A link stays a link and the file it leads to is written, when
    // the link is the user's own or the administrator's. Temporary files that an earlier
    // save left when it was killed are removed. A file with other hard links, or in a folder
    // that takes no new file, or whose owner a new file could not keep, is written in place;
    // any other is replaced by a complete, synced new file so that a failed save leaves the
    // old one as it was.
    std::optional<std::string> Save(const SettingsRecord& record) const;

private:
    std::filesystem::path path_;
    SettingsLoadResult loaded_;
    bool wasLoaded_ = false;
};

}  // namespace kld
