#pragma once

#include <cstdio>
#include <string>

namespace kld {

// Opens the capture file for writing, creating or emptying it, never through a link of
// another user's (file_paths). Throws std::runtime_error with the reason and the fix when
// it cannot be opened, and at once for a named pipe that no program reads yet: waiting for
// one would hold the program still without a word why.
std::FILE* OpenCaptureFile(const std::string& path);

// Whether a write failed for want of room on the disk (or within the user's quota).
bool IsOutOfRoom(int error);

}  // namespace kld
