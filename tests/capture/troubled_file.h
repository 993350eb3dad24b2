#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "capture/vcd_capture.h"

namespace kld::testing {

// The ways a capture's file stops taking what is recorded.
enum class Trouble { FullDisk, BrokenPipe, LimitReached };

inline std::ostream& operator<<(std::ostream& out, Trouble trouble) {
    switch (trouble) {
        case Trouble::FullDisk:
            return out << "FullDisk";
        case Trouble::BrokenPipe:
            return out << "BrokenPipe";
        case Trouble::LimitReached:
            return out << "LimitReached";
    }
    return out;
}

// A capture destination that fails in one of those ways: /dev/full, a FIFO whose reader
// quits as soon as the capture has opened it (SIGPIPE at its default action meanwhile,
// so a SIGPIPE that escapes ends the test program), or a file with a small limit.
class TroubledFile {
public:
    TroubledFile(Trouble trouble, const std::filesystem::path& folder) : trouble_(trouble) {
        switch (trouble) {
            case Trouble::FullDisk:
                path_ = "/dev/full";
                if (!std::filesystem::exists(path_)) {
                    problem_ = "there is no /dev/full to fill";
                }
                break;
            case Trouble::BrokenPipe: {
                path_ = (folder / "capture.fifo").string();
                if (mkfifo(path_.c_str(), 0600) != 0) {
                    problem_ = "mkfifo: " + std::string(std::strerror(errno));
                    return;
                }
                // A reader must be there for the capture's open to go through at once.
                reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
                struct sigaction fatal {};
                fatal.sa_handler = SIG_DFL;
                sigemptyset(&fatal.sa_mask);
                sigaction(SIGPIPE, &fatal, &oldSigpipe_);
                break;
            }
            case Trouble::LimitReached:
                path_ = (folder / "capture.vcd").string();
                limit_ = 4096;
                break;
        }
    }
    ~TroubledFile() {
        if (trouble_ == Trouble::BrokenPipe) {
            sigaction(SIGPIPE, &oldSigpipe_, nullptr);
            if (reader_ >= 0) {
                close(reader_);
            }
        }
    }
    TroubledFile(const TroubledFile&) = delete;
    TroubledFile& operator=(const TroubledFile&) = delete;

    // Why the file cannot be prepared here (the test then skips), or empty.
    const std::string& SetupProblem() const { return problem_; }
    const std::string& Path() const { return path_; }
    std::uint64_t Limit() const { return limit_; }

    // The capture has opened the file: the pipe's reader quits.
    void Opened() {
        if (reader_ >= 0) {
            close(reader_);
            reader_ = -1;
        }
    }

    // Words the capture's message must hold besides the file's name: reason and fix.
    std::vector<std::string> MessageWords() const {
        switch (trouble_) {
            case Trouble::FullDisk:
                return {std::strerror(ENOSPC), "Free space"};
            case Trouble::BrokenPipe:
                return {std::strerror(EPIPE), "Keep the program that reads the pipe running"};
            case Trouble::LimitReached:
                return {"reached its limit of 4 KiB (4096 bytes)", "--capture-limit"};
        }
        return {};
    }

private:
    Trouble trouble_;
    std::string path_;
    std::uint64_t limit_ = kDefaultCaptureLimit;
    std::string problem_;
    int reader_ = -1;
    struct sigaction oldSigpipe_ {};
};

}  // namespace kld::testing
