#include "cli/run_files.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <istream>
#include <system_error>

#include "cli/script.h"
#include "settings_file/settings_file.h"
#include "text_util/printable_text.h"

namespace kld::cli {
namespace {

struct NamedFile {
    std::string_view role;
    std::string name;
};

std::string ShownName(const std::filesystem::path& path) {
    return PrintableText(path.string(), kFileNameLimit);
}

// Why `path` cannot be a script, or empty when it can be read as one.
std::string NotAScript(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return "the script " + ShownName(path) + " cannot be read: " + error.message() + ".";
    }
    switch (status.type()) {
        case std::filesystem::file_type::regular:
        case std::filesystem::file_type::fifo:
            return {};
        case std::filesystem::file_type::directory:
            return "the script " + ShownName(path) +
                   " is a folder; name the script file in it, or - for standard input.";
        default:
            return "the script " + ShownName(path) +
                   " is not a file (a device or a socket); name a script file, or - for "
                   "standard input.";
    }
}

}  // namespace

std::string FileClash(const RunFiles& files) {
    const std::array<NamedFile, 4> named = {{
        {"the script", files.script == "-" ? std::string() : files.script},
        {"the settings file", files.settings.string()},
        {"--capture", files.capture},
        {"--junit", files.junit},
    }};
    // Outputs come last, so each clash is said as an output naming an earlier file.
    for (std::size_t output = 2; output < named.size(); ++output) {
        for (std::size_t other = 0; other < output; ++other) {
            if (named[output].name.empty() || named[other].name.empty() ||
                !IsSameFile(named[output].name, named[other].name)) {
                continue;
            }
            return std::string(named[output].role) + " names the same file as " +
                   std::string(named[other].role) + " (" + ShownName(named[output].name) +
                   "), which it would overwrite; choose " + "another file for " +
                   std::string(named[output].role) + ".";
        }
    }
    return {};
}

ScriptText ReadScript(std::string_view name, std::istream& in,
                      const std::function<std::string()>& stopReason) {
    ScriptText script;
    std::ifstream file;
    std::istream* source = &in;
    if (name != "-") {
        const std::filesystem::path path{std::string(name)};
        if (script.error = NotAScript(path); !script.error.empty()) {
            return script;
        }
        file.open(path, std::ios::binary);
        if (!file) {
            script.error = "the script " + ShownName(path) +
                           " cannot be read: " + std::generic_category().message(errno) + ".";
            return script;
        }
        source = &file;
    }
    std::array<char, 64 * 1024> block{};
    while (*source) {
        if (script.error = stopReason(); !script.error.empty()) {
            script.interrupted = true;
            return script;
        }
        source->read(block.data(), block.size());
        script.text.append(block.data(), static_cast<std::size_t>(source->gcount()));
        if (script.text.size() > kMostScriptBytes) {
            script.error =
                "the script " +
                (name == "-" ? std::string("on standard input") : ShownName(std::string(name))) +
                " is longer than " + std::to_string(kMostScriptBytes >> 20) +
                " MiB, the most kldctl reads; split it into smaller scripts.";
            script.text = {};
            return script;
        }
    }
    // A read that a signal broke off looks like the end of the input.
    if (script.error = stopReason(); !script.error.empty()) {
        script.interrupted = true;
    }
    return script;
}

}  // namespace kld::cli
