#include "chain_setup/settings_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#endif

namespace kld {
namespace {

constexpr std::string_view kTrue = "#TRUE#";
constexpr std::string_view kFalse = "#FALSE#";
constexpr std::string_view kLineEnd = "\r\n";

// Built by appending: the compilers we use warn falsely about a literal added to a
// temporary string.
template <typename... Parts>
std::string Concat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

std::string Quoted(std::string_view text) { return Concat("\"", text, "\""); }
std::string Quoted(const std::filesystem::path& path) {
    return Quoted(std::string_view(path.string()));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

struct Field {
    std::string_view text;
    bool quoted = false;
};

// The part of the content the reader may look at: up to kSettingsLineCount lines of at
// most kSettingsLineLimit bytes each. `cut` says why the content goes on beyond `text`.
struct BoundedText {
    std::string_view text;
    std::string cut;
};

BoundedText Bound(std::string_view content) {
    std::size_t pos = 0;
    std::size_t lineStart = 0;
    std::size_t lines = 0;
    while (pos < content.size()) {
        if (IsLineEnd(content[pos])) {
            pos += content.substr(pos, 2) == kLineEnd ? 2 : 1;
            lineStart = pos;
            if (++lines == kSettingsLineCount && pos < content.size()) {
                return {content.substr(0, pos), "the settings end with line " +
                                                    std::to_string(kSettingsLineCount) +
                                                    "; nothing after it is read"};
            }
        } else if (pos - lineStart == kSettingsLineLimit) {
            return {content.substr(0, pos), "line " + std::to_string(lines + 1) +
                                                " is longer than " +
                                                std::to_string(kSettingsLineLimit) + " bytes"};
        } else {
            ++pos;
        }
    }
    return {content, {}};
}

// Hands out the fields of the file one after the other. A comma and a line end both end
// a field; blanks around an unquoted field are not part of it, and whatever follows the
// closing quotation mark of a quoted field up to the next separator is skipped. A field
// that runs into the end of the bounded text, where the file goes on, cannot be read.
class FieldReader {
public:
    explicit FieldReader(std::string_view content) : bounded_(Bound(content)) {}

    bool AtEnd() const { return pos_ >= text().size(); }

    // The next field, or nothing (with the reason) when there is none to read.
    std::optional<Field> Next(std::string& reason) {
        const std::string_view view = text();
        if (AtEnd()) {
            reason = Cut() ? bounded_.cut : "the file ends before this field";
            return std::nullopt;
        }
        while (pos_ < view.size() && IsBlank(view[pos_])) {
            ++pos_;
        }
        Field field;
        if (pos_ < view.size() && view[pos_] == '"') {
            const std::size_t close = view.find('"', pos_ + 1);
            if (close == std::string_view::npos) {
                reason = Cut() ? bounded_.cut : "a quotation mark is not closed";
                pos_ = view.size();
                return std::nullopt;
            }
            field = {view.substr(pos_ + 1, close - pos_ - 1), true};
            pos_ = close + 1;
            SkipToSeparator();
        } else {
            const std::size_t start = pos_;
            SkipToSeparator();
            if (AtEnd() && Cut()) {
                reason = bounded_.cut;
                return std::nullopt;
            }
            std::size_t end = pos_;
            while (end > start && IsBlank(view[end - 1])) {
                --end;
            }
            field = {view.substr(start, end - start), false};
        }
        SkipSeparator();
        return field;
    }

private:
    std::string_view text() const { return bounded_.text; }
    bool Cut() const { return !bounded_.cut.empty(); }

    void SkipToSeparator() {
        while (pos_ < text().size() && text()[pos_] != ',' && !IsLineEnd(text()[pos_])) {
            ++pos_;
        }
    }

    void SkipSeparator() {
        if (AtEnd()) {
            return;
        }
        if (text()[pos_] == ',') {
            ++pos_;
        } else if (text().substr(pos_, 2) == kLineEnd) {
            pos_ += 2;
        } else {
            ++pos_;  // a lone CR or LF
        }
    }

    BoundedText bounded_;
    std::size_t pos_ = 0;
};

// Plain decimal with an optional fraction, rounded to the nearest whole number (halves
// away from zero).
std::optional<double> ParseWholeNumber(const Field& field, std::string& reason) {
    const std::string_view text = field.text;
    double number = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (field.quoted || text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(number)) {
        reason = Quoted(text) + " is not a number";
        return std::nullopt;
    }
    return std::round(number);
}

bool FitsInt16(double whole) { return whole >= -32768.0 && whole <= 32767.0; }

// A whole number within -32768 to 32767.
std::optional<std::int16_t> ParseInt16(const Field& field, std::string& reason) {
    const std::optional<double> whole = ParseWholeNumber(field, reason);
    if (whole && !FitsInt16(*whole)) {
        reason = std::string(field.text) + " does not fit a 16-bit integer";
        return std::nullopt;
    }
    return whole ? std::optional<std::int16_t>(static_cast<std::int16_t>(*whole)) : std::nullopt;
}

std::optional<bool> ParseBool(const Field& field, std::string& reason) {
    if (!field.quoted && field.text == kTrue) {
        return true;
    }
    if (!field.quoted && field.text == kFalse) {
        return false;
    }
    reason = Quoted(field.text) + " is neither #TRUE# nor #FALSE#";
    return std::nullopt;
}

std::optional<bool> ReadBool(FieldReader& reader, std::string& reason) {
    const std::optional<Field> field = reader.Next(reason);
    return field ? ParseBool(*field, reason) : std::nullopt;
}

std::optional<std::int16_t> ReadInt16(FieldReader& reader, std::string& reason) {
    const std::optional<Field> field = reader.Next(reason);
    return field ? ParseInt16(*field, reason) : std::nullopt;
}

std::optional<double> ReadWholeNumber(FieldReader& reader, std::string& reason) {
    const std::optional<Field> field = reader.Next(reason);
    return field ? ParseWholeNumber(*field, reason) : std::nullopt;
}

std::string_view BoolToken(bool value) { return value ? kTrue : kFalse; }

std::string DescribeFailure(const std::filesystem::path& path, const std::string& why) {
    return Concat(Quoted(path), ": ", why);
}

// What became of the file that was there when a save failed.
enum class Consequence {
    NothingChanged,  // the old file (or its absence) is as it was
    NoNewFile,       // there was no file, and none was made
    MayBePartial,    // written in place, and the write broke off
};

std::string CouldNotSave(const std::string& failure, Consequence consequence) {
    std::string out = "The settings could not be saved to " + failure + ".\n\n";
    switch (consequence) {
        case Consequence::NothingChanged:
            out += "The settings file that was there is left as it was. ";
            break;
        case Consequence::NoNewFile:
            out += "No settings file was written. ";
            break;
        case Consequence::MayBePartial:
            out +=
                "The file may now hold only part of the settings; the next start applies what "
                "it can read. ";
            break;
    }
    return out +
           "Make sure the folder can be written and its disk has room, and remove anything that "
           "stands in the file's way, for the next run's settings to be kept.";
}

std::string LeftAsItIs(const std::filesystem::path& path, const std::string& what,
                       const std::string& fix) {
    return Concat("The settings were not saved: ", Quoted(path), " ", what,
                  ", so Exit leaves it as it is.\n\n", fix);
}

#ifndef _WIN32
std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A link that another user left in a shared folder (world-writable and sticky, like /tmp)
// could lead the save to any file of the user's; it is not followed, as the system itself
// refuses to follow it when opening.
bool IsPlantedLink(const std::filesystem::path& link) {
    struct stat linkStatus {};
    struct stat folderStatus {};
    if (::lstat(link.c_str(), &linkStatus) != 0 ||
        ::stat(FolderOf(link).c_str(), &folderStatus) != 0) {
        return false;
    }
    const bool shared =
        (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
    return shared && linkStatus.st_uid != ::geteuid() && linkStatus.st_uid != folderStatus.st_uid;
}
#endif

// Where the links from a path lead: a place that need not exist yet.
struct FollowedLinks {
    std::filesystem::path place;
    bool planted = false;  // stopped at a link another user left in a shared folder
    std::error_code error;
};

FollowedLinks FollowLinks(const std::filesystem::path& path) {
    // As many links in a row as the system itself follows.
    constexpr int kMaxLinks = 40;
    FollowedLinks out{path, false, {}};
    for (int link = 0; link <= kMaxLinks; ++link) {
        const std::filesystem::file_status status =
            std::filesystem::symlink_status(out.place, out.error);
        if (status.type() == std::filesystem::file_type::not_found) {
            out.error.clear();
            return out;
        }
        if (out.error || !std::filesystem::is_symlink(status)) {
            return out;
        }
#ifndef _WIN32
        if (IsPlantedLink(out.place)) {
            out.planted = true;
            return out;
        }
#endif
        const std::filesystem::path next = std::filesystem::read_symlink(out.place, out.error);
        if (out.error) {
            return out;
        }
        out.place = next.is_absolute() ? next : out.place.parent_path() / next;
    }
    out.error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return out;
}

// Where a path leads once every link is followed, for comparing two paths of which one
// does not exist yet.
std::filesystem::path PlaceOf(const std::filesystem::path& path) {
    const std::filesystem::path followed = FollowLinks(path).place;
    std::error_code error;
    std::filesystem::path place = std::filesystem::weakly_canonical(followed, error);
    if (error || place.empty()) {
        place = std::filesystem::absolute(followed, error).lexically_normal();
    }
    return place;
}

// What the start-up found at the settings file's place; `content` holds the bytes read.
struct ReadOutcome {
    SettingsLoadResult::Status status = SettingsLoadResult::Status::Created;
    std::string content;
    std::string error;
};

#ifdef _WIN32

ReadOutcome ReadBounded(const std::filesystem::path& path, SettingsFile::Missing missing) {
    using Status = SettingsLoadResult::Status;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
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
    std::string content(kSettingsReadLimit, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) {
        return {Status::Unreadable, {}, DescribeFailure(path, "the file cannot be read")};
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    return {Status::Read, std::move(content), {}};
}

std::optional<std::string> WriteSettingsFile(const std::filesystem::path& target,
                                             const std::string& bytes) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return CouldNotSave(DescribeFailure(temporary, "the file cannot be created"),
                                Consequence::NothingChanged);
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

#else

std::string SystemMessage(int error) { return std::generic_category().message(error); }

// What stands at a place that is not a regular file, for the user.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "something other than a file";
}

// Closes the file when it goes; Close reports the system's late write errors.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // False, with errno set, when the system reports a failure.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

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

// Creates a file of a fresh name beside `target` that did not exist before: never an
// existing file, never through a link.
Descriptor CreateTemporary(const std::filesystem::path& target, mode_t mode,
                           std::filesystem::path& name) {
    // Enough tries that only a folder refusing new files makes it fail.
    constexpr int kTries = 100;
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string suffix = ".tmp.";
        for (int i = 0; i < 8; ++i) {
            suffix += kLetters[pick(random)];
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
        return Concat(
            "The settings were written to ", Quoted(target),
            ", but the system could not confirm that they reached the disk: ", SystemMessage(error),
            ".\n\nThey may be lost if the system stops before it writes them out.");
    }
    return std::nullopt;
}

std::optional<std::string> WriteSettingsFile(const std::filesystem::path& target,
                                             const std::string& bytes) {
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

#endif

}  // namespace

std::string FormatSettings(const SettingsRecord& record) {
    std::string out;
    out.append("\"").append(kSettingsHeader).append("\"").append(kLineEnd);
    out.append(std::to_string(record.left))
        .append(",")
        .append(std::to_string(record.top))
        .append(kLineEnd);
    for (std::size_t i = 0; i < kSettingsControlCount; ++i) {
        const ControlSetting& setting = record.controls[i];
        out.append(BoolToken(setting.enabled)).append(",");
        if (HasNumberValue(static_cast<SettingsControl>(i))) {
            out.append(std::to_string(setting.value));
        } else {
            out.append(BoolToken(setting.value != 0));
        }
        out.append(kLineEnd);
    }
    return out;
}

SettingsReadResult ApplySettings(std::string_view content, SettingsTarget& target) {
    using Status = SettingsReadResult::Status;
    FieldReader reader(content);
    if (reader.AtEnd()) {
        return {Status::Foreign, 1, "the file is empty"};
    }
    std::string reason;
    const std::optional<Field> header = reader.Next(reason);
    if (!header) {
        return {Status::Foreign, 1, "the header cannot be read: " + reason};
    }
    if (header->text != kSettingsHeader) {
        return {Status::Foreign, 1, "the header is " + Quoted(header->text)};
    }

    // A place beyond 16 bits was saved from a wide desktop; it costs the place, not the
    // rest of the settings.
    const std::optional<double> left = ReadWholeNumber(reader, reason);
    const std::optional<double> top = left ? ReadWholeNumber(reader, reason) : std::nullopt;
    if (!top) {
        return {Status::Stopped, 2, reason};
    }
    if (FitsInt16(*left) && FitsInt16(*top)) {
        target.ApplyPosition(static_cast<std::int16_t>(*left), static_cast<std::int16_t>(*top));
    } else {
        target.ApplyDefaultPosition();
    }

    for (std::size_t i = 0; i < kSettingsControlCount; ++i) {
        const auto control = static_cast<SettingsControl>(i);
        const int line = static_cast<int>(i) + 3;
        const std::optional<bool> enabled = ReadBool(reader, reason);
        std::optional<std::int16_t> value;
        if (enabled && HasNumberValue(control)) {
            value = ReadInt16(reader, reason);
        } else if (enabled) {
            const std::optional<bool> selected = ReadBool(reader, reason);
            if (selected) {
                value = *selected ? 1 : 0;
            }
        }
        if (!value) {
            return {Status::Stopped, line, reason};
        }
        target.ApplyEnabled(control, *enabled);
        if (!target.ApplyValue(control, *value)) {
            return {Status::Stopped, line,
                    "the control does not take the value " + std::to_string(*value)};
        }
    }
    return {Status::Complete, 0, {}};
}

SettingsFile::SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

const SettingsLoadResult& SettingsFile::Load(SettingsTarget& target, Missing missing) {
    ReadOutcome outcome = ReadBounded(path_, missing);
    loaded_ = {outcome.status, {}, std::move(outcome.error)};
    if (outcome.status == SettingsLoadResult::Status::Read) {
        loaded_.read = ApplySettings(outcome.content, target);
    }
    wasLoaded_ = true;
    return loaded_;
}

std::optional<std::string> SettingsFile::LoadMessage() const {
    if (!wasLoaded_ || loaded_.status != SettingsLoadResult::Status::Unreadable) {
        return std::nullopt;
    }
    return "The saved settings cannot be read from " + loaded_.error +
           ".\n\nThe bench starts with its usual settings, and Exit leaves the file as it is. "
           "Make it a regular file that you may read, or remove it, for the settings to be kept.";
}

std::optional<std::string> SettingsFile::Save(const SettingsRecord& record) const {
    if (wasLoaded_ && loaded_.status == SettingsLoadResult::Status::Unreadable) {
        return "The settings were not saved: the settings file could not be read at start-up (" +
               loaded_.error +
               "), so Exit leaves it as it is.\n\nMake it a regular file that you may read, or "
               "remove it, for the next run's settings to be kept.";
    }
    const FollowedLinks target = FollowLinks(path_);
    if (target.planted) {
        return LeftAsItIs(path_, "is a link that another user made in a shared folder",
                          "Remove the link, or start the bench in a folder of your own, for the "
                          "next run's settings to be kept.");
    }
    if (target.error) {
        return CouldNotSave(
            DescribeFailure(path_, "its link cannot be followed: " + target.error.message()),
            Consequence::NothingChanged);
    }
    return WriteSettingsFile(target.place, FormatSettings(record));
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        const bool same = std::filesystem::equivalent(a, b, error);
        if (!error) {
            return same;
        }
    }
    return PlaceOf(a) == PlaceOf(b);
}

}  // namespace kld
