/*
 * Runs a program under a pseudo-terminal so that a test can read its prompts and answer them. The
 * constructor opens both ends and forks a child that takes the terminal as its controlling one,
 * with files as its standard streams. WaitFor collects output into screen_ through ReadScreen and
 * TakeShown, Type writes keys to the master end, and Finish waits for the exit and reads the files
 * back. In the test process, child_ is above zero only until the program is reaped; status_ then
 * holds its wait status.
 */
#include "tests/support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kld::testing {
namespace {

constexpr auto kLongestWait = std::chrono::minutes(1);

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                         std::string_view input, const std::vector<std::string>& environment,
                         const std::filesystem::path& scratch)
    : scratch_(scratch) {
    std::ofstream(scratch / "terminal-stdin", std::ios::binary) << input;
    // O_NOCTTY keeps this terminal from becoming the test process's own, and O_CLOEXEC closes the
    // descriptor in the started program.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    const std::string terminal = ptsname(master_);
    // Held open here too, so that the terminal stays whole while the program has no file
    // of it open: reading it then waits instead of failing.
    slave_ = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        throw std::runtime_error("cannot open " + terminal + ": " + std::strerror(errno));
    }
    // Everything the child needs is made before the fork: it only calls the system after it.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = WithStateHome(environment, scratch);
    const std::vector<char*> argvPointers = Pointers(arguments);
    const std::vector<char*> environmentPointers = Pointers(variables);
    const std::string in = (scratch / "terminal-stdin").string();
    const std::string out = (scratch / "terminal-stdout").string();
    const std::string err = (scratch / "terminal-stderr").string();
    const std::string where = folder.string();
    child_ = fork();
    if (child_ < 0) {
        throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
    }
    if (child_ == 0) {
        // A session of its own, whose controlling terminal is the first one it opens.
        if (setsid() < 0) {
            _exit(127);
        }
        const int controlling = open(terminal.c_str(), O_RDWR);
        const int inFd = open(in.c_str(), O_RDONLY);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (controlling < 0 || inFd < 0 || outFd < 0 || errFd < 0 || dup2(inFd, 0) < 0 ||
            dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(where.c_str()) != 0) {
            _exit(127);
        }
        // The session keeps its controlling terminal without this descriptor; the program reaches
        // it by opening /dev/tty.
        close(controlling);
        // execve does no PATH search, and a relative path is taken from `folder`, since chdir came
        // first. It returns only on failure, which Finish then reports as status 127.
        execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
        _exit(127);
    }
}

TerminalRun::~TerminalRun() {
    // A reaped child has child_ at -1, so a process id that the system may have given away again
    // is not signalled.
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

bool TerminalRun::TakeShown(int waitMs) {
    pollfd shown{master_, POLLIN, 0};
    if (poll(&shown, 1, waitMs) <= 0 || (shown.revents & POLLIN) == 0) {
        return false;
    }
    char block[512];
    const ssize_t got = read(master_, block, sizeof block);
    if (got <= 0) {
        return false;
    }
    screen_.append(block, static_cast<std::size_t>(got));
    return true;
}

bool TerminalRun::ReadScreen(int waitMs) {
    if (TakeShown(waitMs)) {
        return true;
    }
    // Nothing more comes once the program has ended and the terminal is read out.
    if (child_ > 0 && waitpid(child_, &status_, WNOHANG) == child_) {
        // The wait status is in status_ by now, so Finish skips its own wait.
        child_ = -1;
    }
    return child_ > 0;
}

bool TerminalRun::WaitFor(std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        // The search starts after the last match, so a second wait for the same prompt needs it
        // shown a second time. Text already collected is found before the deadline is looked at.
        if (const std::size_t at = screen_.find(text, seen_); at != std::string::npos) {
            seen_ = at + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() > end || !ReadScreen(100)) {
            return false;
        }
    }
}

void TerminalRun::Type(std::string_view keys) {
    while (!keys.empty()) {
        const ssize_t written = write(master_, keys.data(), keys.size());
        if (written <= 0) {
            return;
        }
        // A write may take only part of the keys; the rest goes round again.
        keys.remove_prefix(static_cast<std::size_t>(written));
    }
}

ProgramRun TerminalRun::Finish() {
    if (child_ > 0) {
        while (waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
    // What the program showed just before it ended may still be unread; a wait of 0 takes it
    // without blocking.
    while (TakeShown(0)) {
    }
    ProgramRun run;
    run.status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    run.out = FileText(scratch_ / "terminal-stdout");
    run.err = FileText(scratch_ / "terminal-stderr");
    return run;
}

}  // namespace kld::testing
