#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "file_paths/posix_files.h"
#include "settings_file/save_messages.h"
#include "settings_file/settings_disk.h"

namespace kld::settings_disk {
namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::string SystemMessage(int error) { return std::generic_category().message(error); }

ReadOutcome Unreadable(const std::filesystem::path& path, const std::string& why) {
    return {SettingsLoadResult::Status::Unreadable, {}, DescribeFailure(path, why)};
}

// Marks the place with an empty file, never through a link nor over anything that is
// there; if it cannot be made, the save at exit says why.
ReadOutcome CreateEmpty(const std::filesystem::path& path) {
    using Status = SettingsLoadResult::Status;
    Descriptor file(::open(path.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.IsOpen()) {
        return {Status::Absent, {}, DescribeFailure(path, SystemMessage(errno))};
    }
    return {Status::Created, {}, {}};
}

// Writes all of `bytes` at `offset`; returns how many were written before a failure
// (errno then says why).
std::size_t WriteAll(int fd, std::string_view bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       offset + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = EIO;
            }
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return done;
}

// The folder's entry for a renamed file reaches the disk only when the folder is synced.
// Returns the system's error, 0 when done or when the file system cannot sync folders.
int SyncFolder(const std::filesystem::path& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) {
        return errno;
    }
    return ::fsync(dir.Get()) == 0 || errno == EINVAL ? 0 : errno;
}

// Root may write any file; a file with no write permission at all is kept read-only by
// choice all the same.
bool IsReadOnly(const std::filesystem::path& file, const struct stat& status) {
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0;
}

bool FolderTakesNewFiles(const std::filesystem::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Our temporary files are named after the settings file, then kTemporaryInfix and
// kTemporaryLength letters of kTemporaryLetters.
constexpr std::string_view kTemporaryInfix = ".tmp.";
constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTemporaryLength = 8;

// Creates a file of a fresh name beside `target` that did not exist before: never an
// existing file, never through a link.
Descriptor CreateTemporary(const std::filesystem::path& target, mode_t mode,
                           std::filesystem::path& name) {
    // Enough tries that only a folder refusing new files makes it fail.
    constexpr int kTries = 100;
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kTemporaryLetters.size() - 1);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string suffix(kTemporaryInfix);
        for (std::size_t i = 0; i < kTemporaryLength; ++i) {
            suffix += kTemporaryLetters[pick(random)];
        }
        name = target;
        name += suffix;
        const int fd = ::open(
            name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return Descriptor(fd);
        }
    }
    errno = EEXIST;
    return Descriptor(-1);
}

bool IsTemporaryName(const std::string& name, const std::string& target) {
    const std::string prefix = target + std::string(kTemporaryInfix);
    return name.size() == prefix.size() + kTemporaryLength && name.starts_with(prefix) &&
           name.find_first_not_of(kTemporaryLetters, prefix.size()) == std::string::npos;
}

// A save killed between creating its temporary file and renaming it leaves that file
// behind; the next save removes it. Only a regular file of our name pattern and of the
// user's own is ours: anything else someone else put there stays. A leftover that cannot
// be removed harms nothing, so it is left without a word.
void RemoveLeftovers(const std::filesystem::path& target) {
    const std::string targetName = target.filename().string();
    std::error_code error;
    // Stepped with an error code: a folder that cannot be listed must not stop the save.
    for (std::filesystem::directory_iterator entry(FolderOf(target), error), end;
         !error && entry != end; entry.increment(error)) {
        struct stat found {};
        const std::filesystem::path& name = entry->path();
        if (IsTemporaryName(name.filename().string(), targetName) &&
            ::lstat(name.c_str(), &found) == 0 && S_ISREG(found.st_mode) &&
            found.st_uid == ::geteuid()) {
            ::unlink(name.c_str());
        }
    }
}

// Overwrites the file where it is: its links, owner, permissions and other names stay.
// Room for a longer file is taken first, so that a full disk leaves the old file as it
// was; the old tail is cut only after the whole record is written, and a reader stops
// after the record in any case.
std::optional<std::string> WriteInPlace(const std::filesystem::path& target,
                                        const std::string& bytes, const struct stat& old) {
    Descriptor file(
        ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.IsOpen() || ::fstat(file.Get(), &opened) != 0) {
        return CouldNotSave(DescribeFailure(target, SystemMessage(errno)),
                            Consequence::NothingChanged);
    }
    if (opened.st_dev != old.st_dev || opened.st_ino != old.st_ino) {
        return CouldNotSave(DescribeFailure(target, "another file took its place during the save"),
                            Consequence::NothingChanged);
    }
    const auto size = static_cast<off_t>(bytes.size());
    if (size > opened.st_size) {
        const int error = ::posix_fallocate(file.Get(), opened.st_size, size - opened.st_size);
        // File systems that cannot reserve room say so; only a real lack of room stops here.
        if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO) {
            return CouldNotSave(DescribeFailure(target, SystemMessage(error)),
                                Consequence::NothingChanged);
        }
    }
    const std::size_t written = WriteAll(file.Get(), bytes, 0);
    if (written < bytes.size()) {
        return CouldNotSave(DescribeFailure(target, "the file could not be written in full: " +
                                                        SystemMessage(errno)),
                            written == 0 ? Consequence::NothingChanged : Consequence::MayBePartial);
    }
    if (::ftruncate(file.Get(), size) != 0 || ::fsync(file.Get()) != 0 || !file.Close()) {
        return CouldNotSave(DescribeFailure(target, SystemMessage(errno)),
                            Consequence::MayBePartial);
    }
    return std::nullopt;
}

// Replaces `target` (or creates it, when `old` is null) with a new, complete and synced
// file of the old one's permissions and owner. Sets `ownerLost`, changing nothing, when
// the new file cannot take the old one's owner.
std::optional<std::string> Replace(const std::filesystem::path& target, const std::string& bytes,
                                   const struct stat* old, bool& ownerLost) {
    const Consequence kept = old ? Consequence::NothingChanged : Consequence::NoNewFile;
    std::filesystem::path temporary;
    Descriptor file = CreateTemporary(target, old ? (old->st_mode & 0777) : 0666, temporary);
    if (!file.IsOpen()) {
        return CouldNotSave(DescribeFailure(temporary, SystemMessage(errno)), kept);
    }
    const auto fail = [&](const std::string& why) {
        ::unlink(temporary.c_str());
        return CouldNotSave(DescribeFailure(temporary, why), kept);
    };
    if (WriteAll(file.Get(), bytes, 0) < bytes.size()) {
        return fail("the file could not be written in full: " + SystemMessage(errno));
    }
    if (old) {
        struct stat made {};
        if (::fstat(file.Get(), &made) != 0) {
            return fail(SystemMessage(errno));
        }
        if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            ::fchown(file.Get(), old->st_uid, old->st_gid) != 0) {
            if (errno == EPERM) {
                ownerLost = true;
                ::unlink(temporary.c_str());
                return std::nullopt;
            }
            return fail(SystemMessage(errno));
        }
        // After the owner, which clears the set-id bits.
        if (::fchmod(file.Get(), old->st_mode & 07777) != 0) {
            return fail(SystemMessage(errno));
        }
    }
    if (::fsync(file.Get()) != 0 || !file.Close()) {
        return fail(SystemMessage(errno));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return CouldNotSave(DescribeFailure(target, SystemMessage(error)), kept);
    }
    if (const int error = SyncFolder(FolderOf(target)); error != 0) {
        std::string message = "The settings were written to ";
        return message.append(QuotedPath(target))
            .append(", but the system could not confirm that they reached the disk: ")
            .append(SystemMessage(error))
            .append(".\n\nThey may be lost if the system stops before it writes them out.");
    }
    return std::nullopt;
}

}  // namespace

ReadOutcome ReadBounded(const std::filesystem::path& path, SettingsFile::Missing missing) {
    using Status = SettingsLoadResult::Status;
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
        if (errno != ENOENT) {
            return Unreadable(path, SystemMessage(errno));
        }
        return missing == SettingsFile::Missing::Create ? CreateEmpty(path)
                                                        : ReadOutcome{Status::Absent, {}, {}};
    }
    if (S_ISLNK(found.st_mode) && ::stat(path.c_str(), &found) != 0) {
        if (errno == ENOENT) {
            return {Status::Absent,
                    {},
                    DescribeFailure(path, "it is a link to a file that does not exist yet")};
        }
        return Unreadable(path, SystemMessage(errno));
    }
    // Checked before opening, as opening a device may act on it.
    if (!S_ISREG(found.st_mode)) {
        return Unreadable(path, "it is " + KindOf(found.st_mode) + ", not a regular file");
    }
    // Without blocking, in case a pipe took the file's place since it was looked at.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return Unreadable(path, SystemMessage(errno));
    }
    if (::fstat(file.Get(), &found) != 0) {
        return Unreadable(path, SystemMessage(errno));
    }
    if (!S_ISREG(found.st_mode)) {
        return Unreadable(path, "it is " + KindOf(found.st_mode) + ", not a regular file");
    }
    std::string content(kSettingsReadLimit, '\0');
    std::size_t size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(file.Get(), content.data() + size, content.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Unreadable(path, "the file cannot be read: " + SystemMessage(errno));
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    content.resize(size);
    return {Status::Read, std::move(content), {}};
}

std::optional<std::string> WriteSettingsFile(const std::filesystem::path& target,
                                             const std::string& bytes) {
    RemoveLeftovers(target);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT) {
            return CouldNotSave(DescribeFailure(target, SystemMessage(errno)),
                                Consequence::NothingChanged);
        }
        bool ownerLost = false;
        return Replace(target, bytes, nullptr, ownerLost);
    }
    if (!S_ISREG(old.st_mode)) {
        return LeftAsItIs(target, "is " + KindOf(old.st_mode) + ", not a regular file",
                          "Move it out of the way for the next run's settings to be kept.");
    }
    if (IsReadOnly(target, old)) {
        return LeftAsItIs(target, "is read-only",
                          "Allow writing to it for the next run's settings to be kept, or leave it "
                          "read-only to start with the same settings every time.");
    }
    // A new file would break the other names' link, or cannot be made.
    if (old.st_nlink > 1 || !FolderTakesNewFiles(FolderOf(target))) {
        return WriteInPlace(target, bytes, old);
    }
    bool ownerLost = false;
    std::optional<std::string> failure = Replace(target, bytes, &old, ownerLost);
    return ownerLost ? WriteInPlace(target, bytes, old) : failure;
}

}  // namespace kld::settings_disk
