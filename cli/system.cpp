#include "cli/system.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace kld::cli {
namespace {

// The signal that asked to stop, 0 while none did. A signal handler may only set such a
// flag; everything else happens between two frames.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void RememberStopSignal(int signal) { stopSignal = signal; }

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#ifndef _WIN32
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace

StopRequests::StopRequests() {
#ifdef _WIN32
    std::signal(SIGINT, RememberStopSignal);
    std::signal(SIGTERM, RememberStopSignal);
#else
    // Without SA_RESTART: a read of standard input that waits returns, so a script that
    // never ends can still be interrupted.
    struct sigaction action {};
    action.sa_handler = RememberStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

std::string StopRequests::Reason() {
    if (const int signal = stopSignal; signal != 0) {
        return "interrupted by " + SignalName(signal);
    }
    if (StandardOutputClosed()) {
        return "standard output was closed";
    }
    return {};
}

// A pipe whose reader quit reports an error on poll before anything is written to it, so
// a closed standard output is seen in a long stream that prints nothing. Looked at every
// 20 ms: a system call per frame would slow the fast interface down.
bool StopRequests::StandardOutputClosed() {
#ifndef _WIN32
    const auto now = std::chrono::steady_clock::now();
    if (!outputClosed_ && now >= nextLook_) {
        nextLook_ = now + std::chrono::milliseconds(20);
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        outputClosed_ = poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
    }
#endif
    return outputClosed_;
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

std::string HostName() {
#ifdef _WIN32
    const char* name = std::getenv("COMPUTERNAME");
    return name != nullptr && *name != '\0' ? name : "localhost";
#else
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
#endif
}

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace kld::cli
