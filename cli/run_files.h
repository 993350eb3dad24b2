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
    std::string capture;
    std::string junit;
    std::filesystem::path settings;
};

// What is wrong when two of the files are one (by name, through a link or a hard link),
// so that an output would overwrite an input or another output; empty when none are.
std::string FileClash(const RunFiles& files);

struct ScriptText {
    std::string text;
    std::string error;         // empty when `text` is the whole script
    bool interrupted = false;  // `error` is why the reading was stopped
};

// The script `name` ("-": `in`) as it is, read in blocks up to kMostScriptBytes, so that
// an endless input is refused with little memory. Only a regular file or a pipe can be a
// script. `stopReason` is asked between blocks; a reason ends the reading.
ScriptText ReadScript(std::string_view name, std::istream& in,
                      const std::function<std::string()>& stopReason);

}  // namespace kld::cli
