#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <string_view>

#include "file_paths/file_paths.h"
#include "file_paths/posix_files.h"

namespace kld {
namespace {

// As many links in a row as the system itself follows.
constexpr int kMostLinks = 40;

// A folder held open to look into, never through a link.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsForeign(const struct stat& link) { return link.st_uid != ::geteuid() && link.st_uid != 0; }

// The names of a path, "." and empty ones left out.
std::deque<std::string> NamesOf(std::string_view text) {
    std::deque<std::string> names;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view name = text.substr(0, slash);
        if (!name.empty() && name != ".") {
            names.emplace_back(name);
        }
        text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
    }
    return names;
}

// A path walked name by name from a folder held open, so that no name is looked up
// through a link the walk did not look at first.
struct Walk {
    Descriptor folder;
    std::string name;         // in `folder`: no link, or nothing yet; "." for the folder itself
    bool systemLink = false;  // `name` is a link the system follows itself
    PathPlace followed;
    int error = 0;
};

// The system's own links in /proc (a process's open files, where /dev/stdin leads) name
// no path ("pipe:[1234]"): only the system can follow them.
bool HoldsSystemLinks(int folder) {
    struct statfs system {};
    return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The rest of a path the walk does not go into.
void Append(std::filesystem::path& place, const std::string& name,
            const std::deque<std::string>& rest) {
    place /= name;
    for (const std::string& next : rest) {
        place /= next;
    }
    place = place.lexically_normal();
}

// Ends the walk at `name`, with `error` when the path cannot be followed that far.
void StopAt(Walk& walk, int error, const std::string& name, const std::deque<std::string>& rest) {
    walk.error = error;
    walk.name = name;
    Append(walk.followed.place, name, rest);
}

// Goes into the folder `name`; false, the walk stopped, when it cannot be opened.
bool Enter(Walk& walk, const std::string& name, int flags, const std::deque<std::string>& rest) {
    Descriptor next(::openat(walk.folder.Get(), name.c_str(), flags));
    if (!next.IsOpen()) {
        StopAt(walk, errno, name, rest);
        return false;
    }
    walk.folder = std::move(next);
    walk.followed.place /= name;
    return true;
}

bool StartAt(Walk& walk, bool root) {
    walk.folder = Descriptor(::open(root ? "/" : ".", kFolderFlags));
    if (!walk.folder.IsOpen()) {
        walk.error = errno;
        return false;
    }
    std::error_code error;
    walk.followed.place = root ? std::filesystem::path("/") : std::filesystem::current_path(error);
    walk.error = error.value();
    return !error;
}

// Where the link `name` in `folder` leads; nothing, with errno set, when it cannot be read.
std::optional<std::string> LinkText(int folder, const std::string& name, off_t size) {
    std::string target(static_cast<std::size_t>(size) + 1, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (got < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(got) < target.size()) {
            target.resize(static_cast<std::size_t>(got));
            return target;
        }
        // The link changed since it was looked at.
        target.resize(target.size() * 2);
    }
}

Walk WalkTo(const std::filesystem::path& path) {
    Walk walk;
    const std::string text = path.string();
    if (text.empty()) {
        walk.error = ENOENT;
        return walk;
    }
    if (!StartAt(walk, text.front() == '/')) {
        return walk;
    }
    std::deque<std::string> pending = NamesOf(text);
    std::filesystem::path& place = walk.followed.place;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == "..") {
            walk.folder = Descriptor(::openat(walk.folder.Get(), "..", kFolderFlags));
            place = place.parent_path();
            if (!walk.folder.IsOpen()) {
                walk.error = errno;
                return walk;
            }
            continue;
        }
        struct stat status {};
        if (::fstatat(walk.folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Not there yet: a new file, or a missing folder on the way (an error).
            StopAt(walk, errno == ENOENT && pending.empty() ? 0 : errno, name, pending);
            return walk;
        }
        if (S_ISLNK(status.st_mode)) {
            if (IsForeign(status)) {
                walk.followed.foreignLink = place / name;
                walk.followed.foreignIsPath = !walk.followed.linkFollowed && pending.empty();
                StopAt(walk, 0, name, pending);
                return walk;
            }
            if (HoldsSystemLinks(walk.folder.Get())) {
                walk.followed.linkFollowed = true;
                walk.systemLink = pending.empty();
                if (walk.systemLink) {
                    StopAt(walk, 0, name, pending);
                    return walk;
                }
                if (!Enter(walk, name, O_PATH | O_DIRECTORY | O_CLOEXEC, pending)) {
                    return walk;
                }
                continue;
            }
            const std::optional<std::string> target =
                LinkText(walk.folder.Get(), name, status.st_size);
            if (!target || ++links > kMostLinks) {
                StopAt(walk, target ? ELOOP : errno, name, pending);
                return walk;
            }
            walk.followed.linkFollowed = true;
            if (target->starts_with('/') && !StartAt(walk, true)) {
                return walk;
            }
            std::deque<std::string> names = NamesOf(*target);
            pending.insert(pending.begin(), names.begin(), names.end());
            continue;
        }
        if (pending.empty()) {
            StopAt(walk, 0, name, pending);
            return walk;
        }
        // A folder on the way; one that turned into a link since it was looked at fails.
        if (!Enter(walk, name, kFolderFlags, pending)) {
            return walk;
        }
    }
    // The path ends in a folder: "/", "..", or a link to a folder. (Not `= "."`, on which
    // GCC 12 at -O3 warns of an overlapping copy that cannot happen.)
    walk.name.assign(1, '.');
    return walk;
}

OpenedFile Refused(std::string why) { return {nullptr, 0, std::move(why)}; }

OpenedFile Failed(int error) { return {nullptr, error, {}}; }

}  // namespace

PathPlace FollowLinks(const std::filesystem::path& path) {
    Walk walk = WalkTo(path);
    if (walk.error != 0) {
        walk.followed.error = std::error_code(walk.error, std::generic_category());
    }
    return walk.followed;
}

OpenedFile OpenForWriting(const std::filesystem::path& path, WriteTarget target) {
    const Walk walk = WalkTo(path);
    if (!walk.followed.foreignLink.empty()) {
        return Refused(ForeignLinkText(walk.followed));
    }
    if (walk.error != 0) {
        return Failed(walk.error);
    }
    const bool regularOnly = target == WriteTarget::RegularFile;
    struct stat status {};
    if (regularOnly &&
        ::fstatat(walk.folder.Get(), walk.name.c_str(), &status,
                  walk.systemLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return Refused("is " + KindOf(status.st_mode) + ", not a regular file");
    }
    // Never through a link that took the name's place since the walk looked at it.
    const int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (walk.systemLink ? 0 : O_NOFOLLOW) | (regularOnly ? 0 : O_TRUNC);
    Descriptor file(::openat(walk.folder.Get(), walk.name.c_str(), flags, 0666));
    if (!file.IsOpen()) {
        return Failed(errno);
    }
    if (regularOnly) {
        if (::fstat(file.Get(), &status) != 0) {
            return Failed(errno);
        }
        if (!S_ISREG(status.st_mode)) {
            return Refused("is " + KindOf(status.st_mode) + ", not a regular file");
        }
        if (::ftruncate(file.Get(), 0) != 0) {
            return Failed(errno);
        }
    }
    // Blocking again from here: a slow reader is waited for, never written past.
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = ::fdopen(file.Get(), "wb");
    if (stream == nullptr) {
        return Failed(errno);
    }
    file.Release();
    return {stream, 0, {}};
}

}  // namespace kld
