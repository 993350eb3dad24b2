#include "cli/system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "cli/system_platform.h"

namespace kld::cli {
namespace {

// The signal that asked to stop, 0 while none did. A signal handler may only set such a
// flag; everything else happens between two frames.
volatile std::sig_atomic_t stopSignal = 0;

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return platform::IsHangUp(signal) ? "SIGHUP" : "signal " + std::to_string(signal);
    }
}

}  // namespace

extern "C" void platform::RememberStopSignal(int signal) { stopSignal = signal; }

std::string StopRequests::Reason() {
    if (const int signal = stopSignal; signal != 0) {
        return "interrupted by " + SignalName(signal);
    }
    if (StandardOutputClosed()) {
        return "standard output was closed";
    }
    return {};
}

// A pipe whose reader quit is seen before anything is written to it, so a closed standard
// output is noticed in a long stream that prints nothing. Looked at every 20 ms: a system
// call per frame would slow the fast interface down.
bool StopRequests::StandardOutputClosed() {
    const auto now = std::chrono::steady_clock::now();
    if (!outputClosed_ && now >= nextLook_) {
        nextLook_ = now + std::chrono::milliseconds(20);
        outputClosed_ = platform::StandardOutputBroken();
    }
    return outputClosed_;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (sync() != 0) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int StandardOutput::sync() {
    const char* data = pbase();
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    while (size > 0 && !failed_) {
        const bool stopAsked = stopSignal != 0;
        const long written = platform::WriteStandardOutput(data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR || stopAsked) {
            failed_ = true;
        }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return failed_ ? -1 : 0;
}

// std::cin reads through the C library's stdin, whose error flag keeps what its reads hid.
std::string StandardInputFailure() {
    return std::ferror(stdin) != 0 ? std::generic_category().message(errno) : std::string();
}

std::string LocalTimestamp() {
    const std::tm local = platform::LocalTime(std::time(nullptr));
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string UtcTimestamp() {
    const std::tm utc = platform::UtcTime(std::time(nullptr));
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string DefaultResultsFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    if (state != nullptr && *state != '\0') {
        folder = state;
    } else if (home != nullptr && *home != '\0') {
        folder = std::filesystem::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return (folder / "kld-testbench" / "results.sqlite").string();
}

}  // namespace kld::cli
