#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// The one rule for every file either program reads as a script or writes (the settings
// file, a capture, a JUnit report): a link is followed only when it belongs to the user
// running the program or to the administrator. A link someone else planted in a shared
// folder (/tmp, or a folder a group may write) could otherwise lead the program to any of
// the user's files. One implementation per platform, which CMake picks.
namespace kld {

// Where a path leads: every link in it followed, the folders' as well as the file's, up
// to the first link of another user's.
struct PathPlace {
    // Absolute, without links as far as the path exists; where the walk stopped, the
    // rest of the path as it is written.
    std::filesystem::path place;
    // The link of another user's where the walk stopped; empty when there is none.
    std::filesystem::path foreignLink;
    bool foreignIsPath = false;  // that link is the path itself, not a folder on its way
    bool linkFollowed = false;   // a link was followed on the way
    std::error_code error;       // a link or folder that could not be read, or too many links
};

PathPlace FollowLinks(const std::filesystem::path& path);

// Why a path whose walk stopped at another user's link is not followed, as said after
// the path's name: "is a link that another user made", or "leads through "/tmp/d", a
// link that another user made".
std::string ForeignLinkText(const PathPlace& followed);

// Whether two paths name the same file: the same file on disk when both exist (through
// links and hard links), otherwise the same place once every link is followed, so that
// "out" and "./out" are one file before either exists.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// What may stand where a file is written.
enum class WriteTarget {
    RegularFile,  // a regular file or none yet (a report): anything else is left untouched
    AnyFile,      // also a named pipe a program reads, or a device (a capture)
};

// A file opened for writing and emptied, or why not.
struct OpenedFile {
    std::FILE* file = nullptr;
    int error = 0;        // when `file` is null: the system's error, or 0 when refused
    std::string refused;  // why the place is not the program's to write, said after its
                          // name ("is a named pipe, not a regular file")
};

// Opens `path` for writing by the rule above, never blocking on a named pipe without a
// reader (ENXIO then). A regular file is emptied only once it is known to be one; other
// kinds are checked before they are opened, as opening a device may act on it.
OpenedFile OpenForWriting(const std::filesystem::path& path, WriteTarget target);

}  // namespace kld
