#pragma once

#include <spawn.h>

#include <string>
#include <vector>

extern char** environ;

namespace kld {

// Starts words[0] (a path) with the rest of `words` as its arguments and the bench's own
// environment, as posix_spawn does with `actions`: 0 with the process in `pid`, or the error.
inline int Spawn(std::vector<std::string> words, const posix_spawn_file_actions_t& actions,
                 pid_t& pid) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
}

}  // namespace kld
