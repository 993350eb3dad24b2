/*
 * Loads the settings at start-up and saves them at exit, where the outcome of the load decides
 * whether the save may touch the file. Load keeps that outcome in loaded_, which LoadMessage and
 * Save consult. Save then examines the path afresh before it hands the formatted record to
 * WriteSettingsFile. Without an earlier Load, Save skips only the check on loaded_.
 */
#include "settings_file/settings_file.h"

#include <utility>

#include "file_paths/file_paths.h"
#include "settings_file/save_messages.h"
#include "settings_file/settings_disk.h"

namespace kld {
namespace {

std::string NotSettings(const std::string& reason) {
    return "it is not a settings file of the bench (" + reason + ")";
}

}  // namespace

SettingsFile::SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

// The returned reference is to loaded_, so the next Load overwrites what the caller sees through
// it.
const SettingsLoadResult& SettingsFile::Load(SettingsTarget& target, Missing missing) {
    using Status = SettingsLoadResult::Status;
    // Set ahead of the early return below, so that a refused link also blocks Save.
    wasLoaded_ = true;
    // Set member by member: some compilers warn falsely about a braced temporary here.
    loaded_ = SettingsLoadResult();
    // Must come before ReadBounded, which opens whatever the path leads to and, with
    // Missing::Create, may create it.
    if (const PathPlace followed = FollowLinks(path_); !followed.foreignLink.empty()) {
        loaded_.status = Status::Unreadable;
        loaded_.error = DescribeFailure(
            path_, "it " + ForeignLinkText(followed) + ", and the bench does not follow it");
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
    // Absent and Created give no message: the user has lost no settings.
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
    const PathPlace target = FollowLinks(path_);
    if (!target.foreignLink.empty()) {
        return LeftAsItIs(path_, ForeignLinkText(target),
                          "Remove the link, or start the bench in a folder of your own, for the "
                          "next run's settings to be kept.");
    }
    // An error without a followed link does not end the save; it goes on with path_ itself.
    if (target.error && target.linkFollowed) {
        return CouldNotSave(
            DescribeFailure(path_, "its link cannot be followed: " + target.error.message()),
            Consequence::NothingChanged);
    }
    // The file under the name the user knows, unless a link leads elsewhere.
    const std::filesystem::path& file = target.linkFollowed ? target.place : path_;
    // Something else may have taken the file's place since the start-up read it.
    const settings_disk::ReadOutcome now = settings_disk::ReadBounded(file, Missing::Leave);
    // Empty content passes as settings, so the placeholder Load created can be replaced. An Absent
    // file passes too, and the write creates it.
    if (now.status == SettingsLoadResult::Status::Read && !IsSettingsContent(now.content)) {
        return LeftAsItIs(path_, "is not a settings file of the bench",
                          "Move it out of the way for the next run's settings to be kept.");
    }
    return settings_disk::WriteSettingsFile(file, FormatSettings(record));
}

}  // namespace kld
