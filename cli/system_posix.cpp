#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "cli/system.h"
#include "cli/system_platform.h"

namespace kld::cli {

StopRequests::StopRequests() {
    // Without SA_RESTART: a read of standard input that waits returns, so a script that
    // never ends can still be interrupted.
    struct sigaction action {};
    action.sa_handler = platform::RememberStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::filesystem::path StandardInputPath() { return "/dev/stdin"; }

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

namespace platform {

bool IsHangUp(int signal) { return signal == SIGHUP; }

long WriteStandardOutput(const char* data, std::size_t size) {
    return ::write(STDOUT_FILENO, data, size);
}

// Such a pipe reports an error on poll before anything is written to it.
bool StandardOutputBroken() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

std::tm LocalTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

}  // namespace platform
}  // namespace kld::cli
