/*
 * Settles whether a run may use its files, and reads the script's text. CheckFiles compares names
 * and follows links without opening anything, so a clash is found while the inputs are still
 * whole. ReadScript makes its own checks of the link and the file type, then reads in blocks so
 * that it can stop between them. Both return trouble as text, where empty means none.
 */
#include "cli/run_files.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <istream>
#include <system_error>

#include "cli/script.h"
#include "file_paths/file_paths.h"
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

// Why `role` cannot use `name`, which leads through another user's link; empty when it
// does not.
std::string ForeignLinkRefusal(std::string_view role, const std::string& name,
                               const PathPlace& followed) {
    if (followed.foreignLink.empty()) {
        return {};
    }
    return std::string(role) + " " + ShownName(name) + " " + ForeignLinkText(followed) +
           "; kldctl does not follow it. Remove the link, or choose a file in a folder of your "
           "own.";
}

// Why `path` cannot be a script, or empty when it can be read as one.
std::string NotAScript(const std::filesystem::path& path) {
    std::error_code error;
    // Symbolic links are followed here, so a link is judged by what it leads to: one to a folder
    // is refused as a folder.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return "the script " + ShownName(path) + " cannot be read: " + error.message() + ".";
    }
    switch (status.type()) {
        case std::filesystem::file_type::regular:
        // Pipes count as scripts, so a shell's process substitution can supply one.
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

// The first refusal is the one kept, links before clashes, but the checks go on after it, because
// a later one can still turn junitWritable false.
FilesCheck CheckFiles(const RunFiles& files) {
    const bool fromInput = files.script == "-";
    // The order carries meaning: inputs take places 0 to 2 and outputs start at 3, which the two
    // constants and both loops rely on. A file the run does not use has an empty name and is
    // passed over.
    const std::array<NamedFile, 5> named = {{
        {"the script", fromInput ? std::string() : files.script},
        {"standard input", fromInput ? files.standardInput.string() : std::string()},
        {"the settings file", files.settings.string()},
        {"--capture", files.capture},
        {"--junit", files.junit},
    }};
    constexpr std::size_t kFirstOutput = 3;
    constexpr std::size_t kJunit = 4;
    FilesCheck check;
    check.junitWritable = !files.junit.empty();
    const auto refuse = [&check](std::string refusal) {
        if (check.refusal.empty()) {
            check.refusal = std::move(refusal);
        }
    };
    // Standard input was opened by the shell, and the settings file keeps the rule itself.
    for (const std::size_t reached : {std::size_t{0}, kFirstOutput, kJunit}) {
        const NamedFile& file = named[reached];
        if (file.name.empty()) {
            continue;
        }
        if (std::string refusal = ForeignLinkRefusal(file.role, file.name, FollowLinks(file.name));
            !refusal.empty()) {
            // A foreign link under the script or --capture leaves the report writable, so it can
            // still say why the run did not start.
            check.junitWritable = check.junitWritable && reached != kJunit;
            refuse(std::move(refusal));
        }
    }
    // Outputs come last, so each clash is said as an output naming an earlier file.
    for (std::size_t output = kFirstOutput; output < named.size(); ++output) {
        // Comparing only with earlier entries tries each pair once: --capture against the three
        // inputs, then --junit against those and --capture.
        for (std::size_t other = 0; other < output; ++other) {
            if (named[output].name.empty() || named[other].name.empty() ||
                !IsSameFile(named[output].name, named[other].name)) {
                continue;
            }
            // Only a clash with an input forbids the report. If --capture and --junit both name
            // out.xml, output is 4 and other is 3: the run is refused, yet the report may be
            // written, since no input would be lost.
            check.junitWritable =
                check.junitWritable && !(output == kJunit && other < kFirstOutput);
            refuse(std::string(named[output].role) + " names the same file as " +
                   std::string(named[other].role) + " (" + ShownName(named[output].name) +
                   "), which it would overwrite; choose another file for " +
                   std::string(named[output].role) + ".");
        }
    }
    return check;
}

// An empty error means the text is whole, even when it has no bytes. An interruption leaves the
// part read so far in text, so callers must look at error first.
ScriptText ReadScript(std::string_view name, std::istream& in,
                      const std::function<std::string()>& inputFailure,
                      const std::function<std::string()>& stopReason) {
    ScriptText script;
    std::ifstream file;
    std::istream* source = &in;
    const bool fromInput = name == "-";
    const std::string shown =
        fromInput ? std::string("on standard input") : ShownName(std::string(name));
    if (!fromInput) {
        const std::filesystem::path path{std::string(name)};
        const PathPlace followed = FollowLinks(path);
        if (script.error = ForeignLinkRefusal("the script", path.string(), followed);
            !script.error.empty()) {
            return script;
        }
        if (script.error = NotAScript(path); !script.error.empty()) {
            return script;
        }
        // Binary mode keeps line endings as they are in the file on every platform.
        file.open(path, std::ios::binary);
        if (!file) {
            script.error = "the script " + shown +
                           " cannot be read: " + std::generic_category().message(errno) + ".";
            return script;
        }
        source = &file;
    }
    std::array<char, 64 * 1024> block{};
    // A short read ends the loop only after its bytes are added. A script of 70000 bytes takes a
    // block of 65536 and then one of 4464, which meets the end and sets the stream's fail state.
    while (*source) {
        if (script.error = stopReason(); !script.error.empty()) {
            script.interrupted = true;
            return script;
        }
        source->read(block.data(), block.size());
        script.text.append(block.data(), static_cast<std::size_t>(source->gcount()));
        // Checked after adding a block, so text grows at most one block past the limit, and a
        // script of exactly the limit is accepted.
        if (script.text.size() > kMostScriptBytes) {
            script.error = "the script " + shown + " is longer than " +
                           std::to_string(kMostScriptBytes >> 20) +
                           " MiB, the most kldctl reads; split it into smaller scripts.";
            script.text = {};
            return script;
        }
    }
    // Worked out before stopReason runs, since that call could change errno. A bad stream is a
    // failed read; otherwise only standard input has a second source to ask, and only when the
    // callback is set.
    const std::string failure = source->bad()               ? std::generic_category().message(errno)
                                : fromInput && inputFailure ? inputFailure()
                                                            : std::string();
    // A read that a signal broke off looks like the end of the input, or fails.
    if (script.error = stopReason(); !script.error.empty()) {
        script.interrupted = true;
    } else if (!failure.empty()) {
        // Never run as an empty script that passes.
        script.error = "the script " + shown + " cannot be read: " + failure + ".";
        script.text = {};
    }
    return script;
}

}  // namespace kld::cli
