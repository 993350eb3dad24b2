#include "settings_file/settings_file.h"

#include <system_error>
#include <utility>

#include "settings_file/save_messages.h"
#include "settings_file/settings_disk.h"

namespace kld {
namespace {

// Where the links from a path lead: a place that need not exist yet.
struct FollowedLinks {
    std::filesystem::path place;
    bool planted = false;  // stopped at a link of another user's
    std::error_code error;
};

FollowedLinks FollowLinks(const std::filesystem::path& path) {
    // As many links in a row as the system itself follows.
    constexpr int kMaxLinks = 40;
    FollowedLinks out{path, false, {}};
    for (int link = 0; link <= kMaxLinks; ++link) {
        const std::filesystem::file_status status =
            std::filesystem::symlink_status(out.place, out.error);
        if (status.type() == std::filesystem::file_type::not_found) {
            out.error.clear();
            return out;
        }
        if (out.error || !std::filesystem::is_symlink(status)) {
            return out;
        }
        if (settings_disk::IsForeignLink(out.place)) {
            out.planted = true;
            return out;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(out.place, out.error);
        if (out.error) {
            return out;
        }
        out.place = next.is_absolute() ? next : out.place.parent_path() / next;
    }
    out.error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return out;
}

// Where a path leads once every link is followed, for comparing two paths of which one
// does not exist yet.
std::filesystem::path PlaceOf(const std::filesystem::path& path) {
    const std::filesystem::path followed = FollowLinks(path).place;
    std::error_code error;
    std::filesystem::path place = std::filesystem::weakly_canonical(followed, error);
    if (error || place.empty()) {
        place = std::filesystem::absolute(followed, error).lexically_normal();
    }
    return place;
}

constexpr const char* kForeignLink =
    "it is a link that another user made, and the bench does not follow it";

std::string NotSettings(const std::string& reason) {
    return "it is not a settings file of the bench (" + reason + ")";
}

}  // namespace

SettingsFile::SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

const SettingsLoadResult& SettingsFile::Load(SettingsTarget& target, Missing missing) {
    using Status = SettingsLoadResult::Status;
    wasLoaded_ = true;
    // Set member by member: some compilers warn falsely about a braced temporary here.
    loaded_ = SettingsLoadResult();
    if (FollowLinks(path_).planted) {
        loaded_.status = Status::Unreadable;
        loaded_.error = DescribeFailure(path_, kForeignLink);
        return loaded_;
    }
    settings_disk::ReadOutcome outcome = settings_disk::ReadBounded(path_, missing);
    loaded_.status = outcome.status;
    loaded_.error = std::move(outcome.error);
    if (outcome.status == Status::Read) {
        loaded_.read = ApplySettings(outcome.content, target);
        // Someone else's file: it is not read, and Exit leaves it as it is.
        if (loaded_.read.notSettings) {
            loaded_.status = Status::Unreadable;
            loaded_.error = DescribeFailure(path_, NotSettings(loaded_.read.reason));
        }
    }
    return loaded_;
}

std::optional<std::string> SettingsFile::LoadMessage() const {
    if (!wasLoaded_ || loaded_.status != SettingsLoadResult::Status::Unreadable) {
        return std::nullopt;
    }
    return "The saved settings cannot be read from " + loaded_.error +
           ".\n\nThe bench starts with its usual settings, and Exit leaves the file as it is. "
           "Make it a regular file that you may read, or remove it, for the settings to be kept.";
}

std::optional<std::string> SettingsFile::Save(const SettingsRecord& record) const {
    if (wasLoaded_ && loaded_.status == SettingsLoadResult::Status::Unreadable) {
        return "The settings were not saved: the settings file could not be read at start-up (" +
               loaded_.error +
               "), so Exit leaves it as it is.\n\nMake it a regular file that you may read, or "
               "remove it, for the next run's settings to be kept.";
    }
    const FollowedLinks target = FollowLinks(path_);
    if (target.planted) {
        return LeftAsItIs(path_, "is a link that another user made",
                          "Remove the link, or start the bench in a folder of your own, for the "
                          "next run's settings to be kept.");
    }
    if (target.error) {
        return CouldNotSave(
            DescribeFailure(path_, "its link cannot be followed: " + target.error.message()),
            Consequence::NothingChanged);
    }
    // Something else may have taken the file's place since the start-up read it.
    const settings_disk::ReadOutcome now = settings_disk::ReadBounded(target.place, Missing::Leave);
    if (now.status == SettingsLoadResult::Status::Read && !IsSettingsContent(now.content)) {
        return LeftAsItIs(path_, "is not a settings file of the bench",
                          "Move it out of the way for the next run's settings to be kept.");
    }
    return settings_disk::WriteSettingsFile(target.place, FormatSettings(record));
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
        const bool same = std::filesystem::equivalent(a, b, error);
        if (!error) {
            return same;
        }
    }
    return PlaceOf(a) == PlaceOf(b);
}

}  // namespace kld
