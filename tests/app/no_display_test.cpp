/*
 * Starts the bench as a separate process in environments without a usable display and checks how
 * it ends and what it prints. RunProgram builds the changed environment, spawns the program with
 * its error output on a pipe, reads that pipe to its end and then collects the exit status into an
 * Ending. Each row of the parameter list at the bottom becomes a test of its own.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace kld {
namespace {

// How the program ended and what it said on its error output.
struct Ending {
    // These defaults stand when the program could not be started or waited for, so such a run
    // cannot pass for a normal exit.
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string err;
};

// Runs the program with its environment changed as given (an empty value removes the
// variable), in the folder the test runs in.
Ending RunProgram(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Splits at the first equals sign, so a value may contain more of them: A=b=c gives the
        // name A and the value b=c.
        const std::size_t equals = text.find('=');
        variables[text.substr(0, equals)] =
            equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) {
        texts.push_back(name + "=" + value);
    }
    std::vector<char*> env;
    // Pointers are taken only after texts is complete, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (std::string& text : texts) {
        env.push_back(text.data());
    }
    env.push_back(nullptr);

    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added, before the program starts.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    std::string program = KLD_TESTBENCH_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    Ending ending;
    EXPECT_EQ(spawned, 0) << program;
    char block[4096];
    // The read returns 0 only when no write end is open any more, so the parent had to close its
    // own copy first. Reading before waiting also matters: a child that fills the pipe would block
    // and never exit.
    for (ssize_t n; (n = ::read(pipe[0], block, sizeof block)) > 0;) {
        ending.err.append(block, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    // After a failed spawn there is no child to wait for, and waiting on -1 would collect any
    // other child of this process.
    if (spawned == 0 && ::waitpid(child, &status, 0) == child) {
        ending.exited = WIFEXITED(status);
        ending.status = ending.exited ? WEXITSTATUS(status) : -1;
        ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return ending;
}

struct NoDisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// Started where no window can be shown, the program says so in one line, names what works
// without a display, and ends with status 1 instead of aborting with a core dump.
TEST_P(NoDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    const Ending ending = RunProgram(GetParam().environment);
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
    EXPECT_EQ(ending.status, 1);
    // Has to stop the test here: for empty text, size() - 1 wraps round to npos, which is also
    // what find returns, so the next check would pass.
    ASSERT_FALSE(ending.err.empty());
    // The first newline must be the last character, which means exactly one finished line: "abc\n"
    // has it at 3, and 4 - 1 is 3.
    EXPECT_EQ(ending.err.find('\n'), ending.err.size() - 1) << ending.err;
    EXPECT_NE(ending.err.find("no display"), std::string::npos) << ending.err;
    EXPECT_NE(ending.err.find("kldctl"), std::string::npos) << ending.err;
}

// WAYLAND_DISPLAY is removed in all three rows, so a Wayland session on the tester's machine
// cannot supply a window. The last row forces Qt's X11 platform by name instead of leaving the
// choice to Qt.
INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplay,
    ::testing::Values(
        NoDisplayCase{"NoDisplayNamed",
                      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
        NoDisplayCase{"DisplayThatDoesNotAnswer",
                      {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}},
        NoDisplayCase{"X11AskedForWithoutADisplay",
                      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}}}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kld
