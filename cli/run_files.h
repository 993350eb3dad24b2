#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kld::cli {

// The files one run reads and writes; an empty name is a file the run does not use.
struct RunFiles {
    std::string script;  // "-": standard input
    // The file standard input reads, where the system names it; empty: none is known.
    std::filesystem::path standardInput;
    std::string capture;
    std::string junit;
    std::filesystem::path settings;
};

// What the run's files allow before anything is opened for writing.
struct FilesCheck {
    // Why the run cannot use its files, empty when it can: a script or an output reached
    // through another user's link, or two of the files that are one (by name, through a
    // link or a hard link, or one place before either exists), so that an output would
    // overwrite an input or another output.
    std::string refusal;
    // The JUnit report may be written, if only to say why the run did not start: it is
    // neither an input nor reached through another user's link.
    bool junitWritable = false;
};

FilesCheck CheckFiles(const RunFiles& files);

struct ScriptText {
    std::string text;
    std::string error;         // empty when `text` is the whole script
    bool interrupted = false;  // `error` is why the reading was stopped
};

// The script `name` ("-": `in`) as it is, read in blocks up to kMostScriptBytes, so that
// an endless input is refused with little memory. Only a regular file or a pipe can be a
// script, never one reached through another user's link. `stopReason` is asked between
// blocks; a reason ends the reading. `inputFailure` says, once `in` ends, why reading it
// failed (a failed read looks like the end of the input); unset: it never fails.
ScriptText ReadScript(std::string_view name, std::istream& in,
                      const std::function<std::string()>& inputFailure,
                      const std::function<std::string()>& stopReason);

}  // namespace kld::cli
