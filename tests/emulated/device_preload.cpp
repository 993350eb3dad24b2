// Preloaded into kldctl before umockdev's library, for what umockdev alone cannot show:
// - the device file named in KLD_REFUSED_DEVICE exists but cannot be opened, as for a
//   user outside the device's group (the tests run as root in CI, where the file's own
//   permissions would not refuse anything);
// - the user named by KLD_EFFECTIVE_UID, so that the messages for a user are shown to
//   tests that run as root;
// - a GPIO line request's new file: the chip's node is opened again and bound to the
//   request, so the emulated chip answers the request's ioctls on it, and is told when
//   the file is closed.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/emulated_gpio.h"

namespace {

std::mutex filesMutex;
std::map<int, std::string> chips;  // open GPIO chip files and their paths
std::set<int> lineHandles;         // files of line requests

bool Refused(const char* path) {
    const char* refused = std::getenv("KLD_REFUSED_DEVICE");
    return refused != nullptr && path != nullptr && std::strcmp(path, refused) == 0;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int OpenOrRefuse(const char* name, const char* path, int flags, va_list arguments) {
    if (Refused(path)) {
        errno = EACCES;
        return -1;
    }
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
    const int fd = Next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
    if (fd >= 0 && path != nullptr && std::strncmp(path, "/dev/gpiochip", 13) == 0) {
        std::lock_guard lock(filesMutex);
        chips[fd] = path;
    }
    return fd;
}

// The request's handle number, set by the emulated chip, becomes a file of its own.
int BindLineHandle(int chip, gpiohandle_request& request) {
    std::string path;
    {
        std::lock_guard lock(filesMutex);
        const auto found = chips.find(chip);
        if (found == chips.end()) {
            errno = EBADF;
            return -1;
        }
        path = found->second;
    }
    const int fd = Next<int (*)(const char*, int, ...)>("open")(path.c_str(), O_RDWR | O_CLOEXEC);
    std::uint32_t handle = static_cast<std::uint32_t>(request.fd);
    if (fd < 0 || Next<int (*)(int, unsigned long, ...)>("ioctl")(fd, kld::testing::kBindLineHandle,
                                                                  &handle) != 0) {
        return -1;
    }
    request.fd = fd;
    std::lock_guard lock(filesMutex);
    lineHandles.insert(fd);
    return 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = OpenOrRefuse("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = OpenOrRefuse("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

// The fortified open that libusb calls.
int __open_2(const char* path, int flags) {
    if (Refused(path)) {
        errno = EACCES;
        return -1;
    }
    return Next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int close(int fd) {
    bool lineHandle = false;
    {
        std::lock_guard lock(filesMutex);
        chips.erase(fd);
        lineHandle = lineHandles.erase(fd) != 0;
    }
    if (lineHandle) {
        Next<int (*)(int, unsigned long, ...)>("ioctl")(fd, kld::testing::kCloseLineHandle);
    }
    return Next<int (*)(int)>("close")(fd);
}

uid_t geteuid() {
    const char* user = std::getenv("KLD_EFFECTIVE_UID");
    return user != nullptr ? static_cast<uid_t>(std::strtoul(user, nullptr, 10))
                           : Next<uid_t (*)()>("geteuid")();
}

int access(const char* path, int mode) {
    if (Refused(path) && (mode & (R_OK | W_OK)) != 0) {
        errno = EACCES;
        return -1;
    }
    return Next<int (*)(const char*, int)>("access")(path, mode);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = Next<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, argument);
    if (result == 0 && request == GPIO_GET_LINEHANDLE_IOCTL) {
        return BindLineHandle(fd, *static_cast<gpiohandle_request*>(argument));
    }
    return result;
}

}  // extern "C"
