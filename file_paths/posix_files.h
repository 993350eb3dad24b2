#pragma once

// What the POSIX file code of several libraries shares: an open file's descriptor and the
// names of the kinds of files.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace kld {

// Closes the file when it goes; Close reports the system's late write errors.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // False, with errno set, when the system reports a failure.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }
    // Hands the descriptor over; closing it is the caller's.
    int Release() { return std::exchange(fd_, -1); }

private:
    void Reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

    int fd_;
};

// What stands at a place that is not a regular file, for the user: "a named pipe".
inline std::string KindOf(mode_t mode) {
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

}  // namespace kld
