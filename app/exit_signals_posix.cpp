/*
 * Carries a signal out of its handler into the event loop through a socket pair. WakeEventLoop
 * writes the signal's number as one byte to the first socket; the notifier on the second calls
 * Drain, which runs onSignal_ as ordinary code, free to do what a signal handler must not.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <utility>

#include "app/exit_signals.h"

namespace kld {
namespace {

struct ExitSignal {
    int number;
    std::string_view name;
};

constexpr std::array<ExitSignal, 3> kExitSignals = {
    {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}};

// A signal handler can reach nothing but a global; it only writes one byte.
int signalSocket = -1;

void WakeEventLoop(int signal) {
    // The handler may interrupt code that is about to look at errno, so the write must not change
    // it.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalSocket, &byte, 1);
    errno = saved;
}

}  // namespace

ExitSignals::ExitSignals(Handler onSignal) : onSignal_(std::move(onSignal)) {
    // Non-blocking at both ends: the handler cannot hang on a full socket, and Drain's loop ends
    // once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_) != 0) {
        throw std::runtime_error("The program cannot watch for signals to end.");
    }
    // Set before the handlers are installed, as one may run right away.
    signalSocket = sockets_[0];
    notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ExitSignals::Drain);
    struct sigaction action {};
    action.sa_handler = WakeEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const ExitSignal& signal : kExitSignals) {
        ::sigaction(signal.number, &action, nullptr);
    }
}

ExitSignals::~ExitSignals() {
    for (const ExitSignal& signal : kExitSignals) {
        std::signal(signal.number, SIG_DFL);
    }
    signalSocket = -1;
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    ::close(sockets_[0]);
    ::close(sockets_[1]);
}

// The first signal names the end; any more that came with it end it no differently.
void ExitSignals::Drain() {
    char bytes[16];
    int first = 0;
    // Empties the socket, or the notifier would fire again. With 15 and then 2 waiting, first
    // stays 15 and SIGTERM is reported.
    while (::read(sockets_[1], bytes, sizeof bytes) > 0) {
        first = first != 0 ? first : bytes[0];
    }
    for (const ExitSignal& signal : kExitSignals) {
        if (signal.number == first) {
            onSignal_(signal.name);
        }
    }
}

}  // namespace kld
