/*
 * Runs a program to its end and collects its exit status and printed text. RunProgram writes the
 * input to a file, describes the child's streams, folder and session to posix_spawnp, waits for
 * the child, and only then reads the two output files back. WithStateHome and Pointers prepare the
 * environment and argument arrays it passes. Runs use the same three file names in their scratch
 * folder, so runs that overlap in time need separate folders.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kld::testing {

// Each pointer leads into a string's own buffer, so they hold only while `texts` lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    return environment;
}

std::vector<std::string> WithStateHome(std::vector<std::string> environment,
                                       const std::filesystem::path& scratch) {
    if (std::none_of(environment.begin(), environment.end(), [](const std::string& variable) {
            return variable.starts_with("XDG_STATE_HOME=");
        })) {
        environment.push_back("XDG_STATE_HOME=" + (scratch / "state").string());
    }
    return environment;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                      std::string_view input, const std::vector<std::string>& environment,
                      const std::filesystem::path& scratch) {
    const std::filesystem::path in = scratch / "run-stdin";
    const std::filesystem::path out = scratch / "run-stdout";
    const std::filesystem::path err = scratch / "run-stderr";
    // The unnamed stream closes at the end of this statement, so the input is on file before the
    // child opens it.
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // A session of its own: the program has no controlling terminal, as under a CI job,
    // whatever terminal runs the tests.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = WithStateHome(environment, scratch);
    pid_t child = 0;
    // posix_spawnp returns the error number instead of setting errno, which is why the message
    // below is made from `spawned`.
    const int spawned = posix_spawnp(&child, arguments.at(0).c_str(), &actions, &attributes,
                                     Pointers(arguments).data(), Pointers(variables).data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
    int wait = 0;
    while (waitpid(child, &wait, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    // An exit code stands as it is; a child ended by signal 9 gives 128 + 9 = 137.
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    run.out = FileText(out);
    run.err = FileText(err);
    return run;
}

}  // namespace kld::testing
