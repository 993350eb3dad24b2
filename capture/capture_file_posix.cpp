/*
 * Opens a capture file and turns each kind of failure into an exception that tells the user what
 * to do, and sorts out the errors that mean a full disk.
 */
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "capture/capture_file.h"
#include "file_paths/file_paths.h"

namespace kld {

std::FILE* OpenCaptureFile(const std::string& path) {
    const OpenedFile opened = OpenForWriting(path, WriteTarget::AnyFile);
    if (opened.file != nullptr) {
        return opened.file;
    }
    // Tested before the error number because `refused` is a phrase that completes the sentence
    // begun with the path.
    if (!opened.refused.empty()) {
        throw std::runtime_error("The capture file " + path + " " + opened.refused +
                                 ", and the bench does not follow it. Remove the link, or give "
                                 "--capture a file in a folder of your own.");
    }
    // POSIX gives ENXIO for a non-blocking, write-only open of a FIFO without a reader.
    if (opened.error == ENXIO) {
        throw std::runtime_error(
            "The capture file " + path +
            " is a named pipe that no program reads yet, so the capture would wait for one "
            "without end. Start the program that reads it first (for example: cat " + path +
            " > copy.vcd), then this one.");
    }
    throw std::runtime_error("The capture file " + path + " cannot be created: " +
                             std::strerror(opened.error) +
                             ". Give --capture a file in a folder that exists and that you "
                             "may write.");
}

// ENOSPC means a full disk, EDQUOT a used-up quota.
bool IsOutOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace kld
