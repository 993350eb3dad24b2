/*
 * Turns command line words into the bench's options, with each refusal returned as a message
 * instead of thrown. A caller takes a name from OptionReader, and if BenchOptionParser Takes it,
 * Read fetches the value from the same reader and stores it. Finish comes after the last option,
 * because it judges options against each other.
 */
#include "bench_core/bench_options.h"

#include <stdexcept>
#include <utility>

#include "file_paths/file_paths.h"
#include "settings_file/settings_file.h"
#include "text_util/printable_text.h"

namespace kld {

// Call only while AtOption holds, as the index is not checked here. "--port=sim" gives "--port"
// and keeps "sim" for Value; the split is at the first equals sign, and "--port=" keeps an empty
// value, not a missing one.
std::string_view OptionReader::Name() {
    const std::string_view argument = arguments_[next_++];
    const std::size_t equals = argument.find('=');
    if (argument.starts_with("--") && equals != std::string_view::npos) {
        inlineValue_ = argument.substr(equals + 1);
        return argument.substr(0, equals);
    }
    // A value that the previous option never fetched must not pass to this one.
    inlineValue_.reset();
    return argument;
}

std::optional<std::string_view> OptionReader::Value() {
    if (inlineValue_) {
        // Handed out once; a second call would take the next word.
        return std::exchange(inlineValue_, std::nullopt);
    }
    if (next_ < arguments_.size()) {
        return arguments_[next_++];
    }
    return std::nullopt;
}

std::optional<std::string> OptionReader::Repeated(std::string_view name, std::string_view as) {
    // Spellings share one key: "-x" with `as` "--long" is stored as "--long", so a later "--long"
    // counts as a repeat.
    const std::string_view key = as.empty() ? name : as;
    if (seen_.insert(std::string(key)).second) {
        return std::nullopt;
    }
    // Taking the first or the last silently would leave the user guessing which counts.
    return std::string(as.empty() ? name : std::string(name) + " or " + std::string(as)) +
           " is given more than once";
}

// A name added here needs its own branch in Read, where whatever is left over is read as
// --capture-limit.
bool BenchOptionParser::Takes(std::string_view name) {
    return name == "--port" || name == "--capture" || name == "--capture-limit";
}

std::optional<std::string> BenchOptionParser::Read(std::string_view name, OptionReader& reader) {
    const std::optional<std::string_view> value = reader.Value();
    if (name == "--port") {
        if (!value) {
            return "--port needs a value: auto, sim, lpt or an adapter";
        }
        if (auto repeated = reader.Repeated(name)) {
            return repeated;
        }
        // A device path is the longest port text; the port library's message would quote
        // anything longer whole.
        constexpr std::size_t kLongestPortText = 200;
        if (value->size() > kLongestPortText) {
            return "--port takes a port or an adapter, not " + QuotedText(*value);
        }
        // When parsing throws, the assignment does not happen and the port stays as it was.
        try {
            options_.port = ParsePortRequest(*value);
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return std::nullopt;
    }
    if (name == "--capture") {
        if (!value || value->empty()) {
            return "--capture needs the name of the file to write";
        }
        if (auto repeated = reader.Repeated(name)) {
            return repeated;
        }
        options_.capturePath = std::string(*value);
        // The window's save at Exit would replace the capture, and the capture the settings.
        if (IsSameFile(options_.capturePath, std::string(kSettingsFileName))) {
            return "--capture names the settings file " + std::string(kSettingsFileName) +
                   "; choose another file";
        }
        return std::nullopt;
    }
    const auto bytes = value ? ParseCaptureLimit(*value) : std::nullopt;
    if (!bytes) {
        return "--capture-limit needs " + std::string(kCaptureLimitForm) +
               (value ? ", not " + QuotedText(*value) : "");
    }
    if (auto repeated = reader.Repeated(name)) {
        return repeated;
    }
    options_.captureLimit = *bytes;
    // The limit has a default, so its value alone cannot tell whether the user gave one.
    limitGiven_ = true;
    return std::nullopt;
}

// Checked at the end so that --capture-limit may stand before --capture.
std::optional<std::string> BenchOptionParser::Finish() const {
    if (limitGiven_ && options_.capturePath.empty()) {
        return "--capture-limit limits a capture, and no --capture FILE is given";
    }
    return std::nullopt;
}

}  // namespace kld
