// Preloaded before umockdev's library: the device file named in KLD_REFUSED_DEVICE exists
// but cannot be opened, as for a user outside the device's group. The tests run as root
// in CI, where the file's own permissions would not refuse anything.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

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
    return Next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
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

int access(const char* path, int mode) {
    if (Refused(path) && (mode & (R_OK | W_OK)) != 0) {
        errno = EACCES;
        return -1;
    }
    return Next<int (*)(const char*, int)>("access")(path, mode);
}

}  // extern "C"
