#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"

namespace kld::testing {

// A program started as a person at a terminal starts it: a pseudo-terminal of the test's is
// its controlling terminal (/dev/tty), while its standard input, output and error are files
// (the script, the reports), so that what it asks on the terminal the test reads and
// answers as an operator would.
class TerminalRun {
public:
    // argv[0] is a path; `environment` is the program's whole environment (WithStateHome); its standard
    // streams pass through files in `scratch`.
    TerminalRun(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                std::string_view input, const std::vector<std::string>& environment,
                const std::filesystem::path& scratch);
    // Ends a program still running.
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Waits until the terminal shows `text` after what earlier waits found; false when the
    // program ends or a minute passes first, which only a fault makes it take.
    bool WaitFor(std::string_view text);
    // Keys typed at the terminal: "y\n"; "\x04" is Ctrl-D at the start of a line.
    void Type(std::string_view keys);
    // Waits for the program to end: its status and what it wrote to its files.
    ProgramRun Finish();
    // All the terminal has shown so far.
    const std::string& Screen() const { return screen_; }

private:
    // Takes what the terminal shows within `waitMs`; false when nothing came.
    bool TakeShown(int waitMs);
    // The same, but false only once nothing more can come: the program has ended.
    bool ReadScreen(int waitMs);

    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    int status_ = 0;
    std::filesystem::path scratch_;
    std::string screen_;
    std::size_t seen_ = 0;
};

}  // namespace kld::testing
