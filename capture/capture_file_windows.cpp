#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "capture/capture_file.h"

namespace kld {

// Windows has no named pipes in the file system to wait on: a plain open serves.
std::FILE* OpenCaptureFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("The capture file " + path + " cannot be created: " +
                                 std::strerror(errno) +
                                 ". Give --capture a file in a folder that exists and that "
                                 "you may write.");
    }
    return file;
}

// Windows knows no disk quota error of its own.
bool IsOutOfRoom(int error) { return error == ENOSPC; }

}  // namespace kld
