/*
 * Words the refusal of a path from the result of its FollowLinks walk, and tells whether two paths
 * mean one file.
 */
#include "file_paths/file_paths.h"

#include "text_util/printable_text.h"

namespace kld {

std::string ForeignLinkText(const PathPlace& followed) {
    constexpr std::string_view kMade = "a link that another user made";
    if (followed.foreignIsPath) {
        return "is " + std::string(kMade);
    }
    // Room for any path a system takes; only the control characters need escaping.
    constexpr std::size_t kPathLimit = 4096;
    return "leads through " + QuotedText(followed.foreignLink.string(), kPathLimit) + ", " +
           std::string(kMade);
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        const bool same = std::filesystem::equivalent(a, b, error);
        if (!error) {
            return same;
        }
    }
    // Reached when either path is missing or could not be examined, or when the comparison itself
    // failed; the places are then compared as paths, without asking the disk for identity.
    return FollowLinks(a).place == FollowLinks(b).place;
}

}  // namespace kld
