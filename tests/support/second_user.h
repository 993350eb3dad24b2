#pragma once

// Running a piece of a test as another user, in a child process: the cases of a shared
// machine, where someone else made a file or a link.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kld {

// The permission cases run as this user: nobody when the tests run as root, who may write
// anything, otherwise the user running them.
inline constexpr uid_t kNobody = 65534;

inline bool IsRoot() { return ::geteuid() == 0; }
inline uid_t UnprivilegedUser() { return IsRoot() ? kNobody : ::geteuid(); }
inline gid_t UnprivilegedGroup() { return IsRoot() ? kNobody : ::getegid(); }

// Runs `body` in a child process, as the unprivileged user when `unprivileged` is set, and
// returns what it returned; a child that blocks is ended by an alarm, which the answer
// then says.
inline std::string InChild(const std::function<std::string()>& body, bool unprivileged) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::alarm(10);
        if (unprivileged && IsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        const std::string answer = body();
        const bool sent = ::write(pipeEnds[1], answer.data(), answer.size()) ==
                          static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return "the child failed with status " + std::to_string(WEXITSTATUS(status));
    }
    return answer;
}

}  // namespace kld
