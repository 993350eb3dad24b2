#include <cerrno>

#include "file_paths/file_paths.h"

namespace kld {

// Making a link on Windows takes a privilege that the users of a shared folder do not
// have by default; the owner of a link is not looked at there.
PathPlace FollowLinks(const std::filesystem::path& path) {
    PathPlace followed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, followed.error);
    followed.place = std::filesystem::weakly_canonical(absolute, followed.error);
    if (followed.error || followed.place.empty()) {
        followed.place = absolute.lexically_normal();
        followed.error.clear();
    }
    return followed;
}

OpenedFile OpenForWriting(const std::filesystem::path& path, WriteTarget target) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (target == WriteTarget::RegularFile && std::filesystem::exists(status) &&
        !std::filesystem::is_regular_file(status)) {
        return {nullptr, 0,
                std::filesystem::is_directory(status) ? "is a folder, not a regular file"
                                                      : "is not a regular file"};
    }
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    return {file, file == nullptr ? errno : 0, {}};
}

}  // namespace kld
