#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {

// The installed program as a CI job starts it, in a folder of the test's own. A kldctl
// that waits for ever is ended after a minute (status 124), so that the test says so.
class ProgramTest : public KldctlTest {
protected:
    int Shell(const std::string& arguments) {
        // The results store in the test's own folder: a test never records into the user's.
        const std::string command = "cd '" + folder.string() + "' && XDG_STATE_HOME='" +
                                    folder.string() + "/state' timeout 60 '" KLDCTL_PATH "' " +
                                    arguments +
                                    " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        stdoutText = ReadFile(folder / "out.txt");
        stderrText = ReadFile(folder / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string stdoutText;
    std::string stderrText;
};

}  // namespace kld::testing
