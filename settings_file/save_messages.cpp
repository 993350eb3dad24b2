/*
 * Builds the texts shown when the settings file cannot be read or saved. A path is quoted, then
 * joined to its reason, and CouldNotSave sets that joined text, not a bare path, into a longer
 * message. Nothing here looks at the disk, so the caller must pick the Consequence that holds.
 */
#include "settings_file/save_messages.h"

#include <string_view>

#include "text_util/printable_text.h"

namespace kld {
namespace {

// Room for any path a system takes; only the control characters need escaping.
constexpr std::size_t kPathLimit = 4096;

// Built by appending: the compilers we use warn falsely about a literal added to a
// temporary string.
template <typename... Parts>
std::string Concat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

}  // namespace

std::string QuotedPath(const std::filesystem::path& path) {
    return QuotedText(path.string(), kPathLimit);
}

std::string DescribeFailure(const std::filesystem::path& path, const std::string& why) {
    // No full stop at the end: CouldNotSave adds its own after this text.
    return Concat(QuotedPath(path), ": ", why);
}

std::string CouldNotSave(const std::string& failure, Consequence consequence) {
    std::string out = Concat("The settings could not be saved to ", failure, ".\n\n");
    // Each case ends in a space, as the advice below follows directly.
    switch (consequence) {
        case Consequence::NothingChanged:
            out += "The settings file that was there is left as it was. ";
            break;
        case Consequence::NoNewFile:
            out += "No settings file was written. ";
            break;
        case Consequence::MayBePartial:
            out +=
                "The file may now hold only part of the settings; the next start applies what "
                "it can read. ";
            break;
    }
    return out +
           "Make sure the folder can be written and its disk has room, and remove anything that "
           "stands in the file's way, for the next run's settings to be kept.";
}

std::string LeftAsItIs(const std::filesystem::path& path, const std::string& what,
                       const std::string& fix) {
    // `what` continues the sentence after the path, so it starts with a verb: "is read-only" gives
    // "path" is read-only, so Exit leaves it as it is.
    return Concat("The settings were not saved: ", QuotedPath(path), " ", what,
                  ", so Exit leaves it as it is.\n\n", fix);
}

}  // namespace kld
