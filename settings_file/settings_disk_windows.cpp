/*
 * Reads a settings file into memory up to a fixed limit, and replaces one by writing a temporary
 * file and renaming it over the target. Neither function keeps state. Failures come back as
 * values: ReadBounded returns a status with its text, WriteSettingsFile a message to show, or
 * nullopt on success.
 */
#include <fstream>
#include <system_error>
#include <utility>

#include "settings_file/save_messages.h"
#include "settings_file/settings_disk.h"

namespace kld::settings_disk {

ReadOutcome ReadBounded(const std::filesystem::path& path, SettingsFile::Missing missing) {
    using Status = SettingsLoadResult::Status;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before `error`, because a missing file may set `error` as well and would then be
    // reported as Unreadable.
    if (status.type() == std::filesystem::file_type::not_found) {
        if (missing == SettingsFile::Missing::Leave) {
            return {Status::Absent, {}, {}};
        }
        // An empty file marks the place; if it cannot be created, the save at exit says why.
        std::ofstream create(path, std::ios::binary);
        return {create ? Status::Created : Status::Absent, {}, {}};
    }
    if (error) {
        return {Status::Unreadable, {}, DescribeFailure(path, error.message())};
    }
    if (!std::filesystem::is_regular_file(status)) {
        return {Status::Unreadable, {}, DescribeFailure(path, "it is not a regular file")};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {Status::Unreadable, {}, DescribeFailure(path, "the file cannot be opened")};
    }
    // The limit is 21 * (256 + 2) = 5418 bytes; anything beyond that is left unread.
    std::string content(kSettingsReadLimit, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer ends the read with eofbit and failbit, which is normal here;
    // only badbit counts as a failure.
    if (in.bad()) {
        return {Status::Unreadable, {}, DescribeFailure(path, "the file cannot be read")};
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    return {Status::Read, std::move(content), {}};
}

std::optional<std::string> WriteSettingsFile(const std::filesystem::path& target,
                                             const std::string& bytes) {
    std::filesystem::path temporary = target;
    // Appends to the name, so the temporary file sits beside the target and the rename stays
    // within one folder.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return CouldNotSave(DescribeFailure(temporary, "the file cannot be created"),
                                Consequence::NothingChanged);
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, since buffered bytes may fail only when flushed, and Windows
        // does not readily remove or rename an open file.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return CouldNotSave(DescribeFailure(temporary, "the file could not be written in full"),
                                Consequence::NothingChanged);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return CouldNotSave(DescribeFailure(target, error.message()), Consequence::NothingChanged);
    }
    return std::nullopt;
}

}  // namespace kld::settings_disk
