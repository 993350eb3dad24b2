#pragma once

#include <filesystem>
#include <string>

namespace kld {

// The messages the settings file gives when it cannot be read or written, the same on every
// platform.

// The path in quotation marks, control characters escaped: a file name is chosen by
// whoever made the file.
std::string QuotedPath(const std::filesystem::path& path);

// "path": why
std::string DescribeFailure(const std::filesystem::path& path, const std::string& why);

// What became of the file that was there when a save failed.
enum class Consequence {
    NothingChanged,  // the old file (or its absence) is as it was
    NoNewFile,       // there was no file, and none was made
    MayBePartial,    // written in place, and the write broke off
};

// A save that failed: `failure` as DescribeFailure gives it, what became of the old file,
// and the fix.
std::string CouldNotSave(const std::string& failure, Consequence consequence);

// A save that did not start, as something at the file's place is not the bench's to write:
// `what` says what it is, `fix` what the user can do.
std::string LeftAsItIs(const std::filesystem::path& path, const std::string& what,
                       const std::string& fix);

}  // namespace kld
