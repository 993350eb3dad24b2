#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/vcd_capture.h"
#include "ports/port_request.h"

namespace kld {

// The options both programs take for the bench itself.
struct BenchOptions {
    PortRequest port;                                   // --port
    std::string capturePath;                            // --capture; empty: no capture
    std::uint64_t captureLimit = kDefaultCaptureLimit;  // --capture-limit
};

// A command line word by word: options as "--name value" or "--name=value", then the
// words that are not options. Each option may be given once.
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

    bool AtOption() const {
        return next_ < arguments_.size() && arguments_[next_].starts_with("-");
    }
    // Takes the next option and gives its name.
    std::string_view Name();
    // The option's value, or nothing when it has none.
    std::optional<std::string_view> Value();
    bool HasInlineValue() const { return inlineValue_.has_value(); }
    // The message that refuses `name` (or another spelling of the same option, `as`) when
    // it came before; nothing the first time.
    std::optional<std::string> Repeated(std::string_view name, std::string_view as = {});
    // The words from here on.
    std::vector<std::string_view> Rest() const {
        return {arguments_.begin() + static_cast<std::ptrdiff_t>(next_), arguments_.end()};
    }

private:
    const std::vector<std::string_view>& arguments_;
    std::size_t next_ = 0;
    std::optional<std::string_view> inlineValue_;
    std::set<std::string, std::less<>> seen_;
};

// Reads the bench's options (--port, --capture, --capture-limit) as both programs take
// them, with the same values, messages and refusals.
class BenchOptionParser {
public:
    // Whether `name` is one of the bench's options.
    static bool Takes(std::string_view name);
    // Reads the next option, one that Takes, and its value from `reader`: the message when
    // it is refused, nothing when it was read.
    std::optional<std::string> Read(std::string_view name, OptionReader& reader);
    // Once every option is read: what does not fit together, nothing when all does.
    std::optional<std::string> Finish() const;
    const BenchOptions& Options() const { return options_; }

private:
    BenchOptions options_;
    bool limitGiven_ = false;
};

}  // namespace kld
