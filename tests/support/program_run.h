#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/file_text.h"

namespace kld::testing {

// What a program left: its exit status (128 + the signal when one ended it) and what it
// printed.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `environment` with the results store of the programs it runs in `scratch` (XDG_STATE_HOME),
// unless it names one: a test never records into the user's own store.
std::vector<std::string> WithStateHome(std::vector<std::string> environment,
                                       const std::filesystem::path& scratch);

// Runs argv[0] (a path) with the rest of `argv` as its arguments in `folder`, with `input`
// on its standard input and `environment` as its whole environment ("NAME=value"), in a
// session of its own without a controlling terminal. Its standard streams pass through
// files in `scratch`.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                      std::string_view input, const std::vector<std::string>& environment,
                      const std::filesystem::path& scratch);

// Pointers to the texts, and a null after them, as exec takes its arguments.
std::vector<char*> Pointers(std::vector<std::string>& texts);

// This process's environment, one "NAME=value" each.
std::vector<std::string> CurrentEnvironment();

}  // namespace kld::testing
