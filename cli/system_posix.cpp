#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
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

namespace {

// A look for a stop request this often while an answer is awaited.
constexpr int kAnswerWaitMs = 100;
constexpr std::size_t kLongestAnswer = 80;

class TtyTerminal final : public Terminal {
public:
    explicit TtyTerminal(int fd) : fd_(fd) {}
    ~TtyTerminal() override { close(fd_); }
    TtyTerminal(const TtyTerminal&) = delete;
    TtyTerminal& operator=(const TtyTerminal&) = delete;

    void Write(std::string_view text) override {
        while (!text.empty()) {
            const ssize_t written = write(fd_, text.data(), text.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;  // the terminal went away; reading from it will say so
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    std::optional<std::string> ReadLine(const std::function<bool()>& goOn) override {
        std::string line;
        for (;;) {
            if (!goOn()) {
                return std::nullopt;
            }
            pollfd in{fd_, POLLIN, 0};
            const int ready = poll(&in, 1, kAnswerWaitMs);
            if (ready == 0 || (ready < 0 && errno == EINTR)) {
                continue;
            }
            char c = 0;
            const ssize_t got = ready < 0 ? -1 : read(fd_, &c, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return std::nullopt;
            }
            if (c == '\n' || c == '\r') {
                return line;
            }
            if (line.size() < kLongestAnswer) {
                line += c;  // a longer one is no answer anyway
            }
        }
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Terminal> OpenControllingTerminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<TtyTerminal>(fd);
}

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

std::tm UtcTime(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    return utc;
}

}  // namespace platform
}  // namespace kld::cli
