#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "capture/capture_file.h"

namespace kld {
namespace {

[[noreturn]] void CannotCreate(const std::string& path, int error) {
    throw std::runtime_error("The capture file " + path + " cannot be created: " +
                             std::strerror(error) +
                             ". Give --capture a file in a folder that exists and that you "
                             "may write.");
}

}  // namespace

std::FILE* OpenCaptureFile(const std::string& path) {
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        if (errno == ENXIO) {
            throw std::runtime_error(
                "The capture file " + path +
                " is a named pipe that no program reads yet, so the capture would wait for one "
                "without end. Start the program that reads it first (for example: cat " +
                path + " > copy.vcd), then this one.");
        }
        CannotCreate(path, errno);
    }
    // Blocking again from here: a slow reader is waited for, never written past.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        CannotCreate(path, error);
    }
    return file;
}

bool IsOutOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace kld
