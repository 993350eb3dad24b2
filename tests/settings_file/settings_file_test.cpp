#include "settings_file/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/settings_file/settings_fixture.h"

namespace kld {
namespace {

TEST_F(SettingsFileOnDisk, AMissingFileIsCreatedEmptyAndNothingApplied) {
    RecordingTarget target;
    SettingsFile file(path_);
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Created);
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
    EXPECT_TRUE(target.log.empty());
    EXPECT_EQ(file.LoadMessage(), std::nullopt);
    // The next start finds it empty: nothing to apply, and nothing to complain about.
    SettingsFile next(path_);
    const SettingsLoadResult& again = next.Load(target);
    EXPECT_EQ(again.status, SettingsLoadResult::Status::Read);
    EXPECT_EQ(again.read.status, SettingsReadResult::Status::Foreign);
    EXPECT_EQ(next.LoadMessage(), std::nullopt);
}

TEST_F(SettingsFileOnDisk, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    WriteFile(kOldSettings);
    SettingsFile file(path_);
    RecordingTarget ignored;
    file.Load(ignored);
    EXPECT_EQ(file.Save(ExampleRecord()), std::nullopt);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(kSettingsFileName)});
    RecordingTarget target;
    EXPECT_EQ(SettingsFile(path_).Load(target).read.status, SettingsReadResult::Status::Complete);
    EXPECT_EQ(target.record, ExampleRecord());
}

TEST_F(SettingsFileOnDisk, SavingIntoAMissingFolderFails) {
    const std::filesystem::path nowhere = dir_ / "missing" / std::string(kSettingsFileName);
    const std::optional<std::string> failure = SettingsFile(nowhere).Save(ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("missing"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("No settings file was written."), std::string::npos) << *failure;
}

// A folder no one may write in, root included: a read-only file system such as /proc.
TEST(SettingsFileReadOnlyFolder, StartUpGoesOnAndTheSaveSaysWhy) {
    const std::filesystem::path folder = "/proc";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no /proc here, and no other folder that refuses even root";
    }
    const std::filesystem::path path = folder / std::string(kSettingsFileName);
    RecordingTarget target;
    SettingsFile file(path);
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Absent);
    EXPECT_EQ(file.LoadMessage(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(target.log.empty());

    const std::optional<std::string> failure = file.Save(ExampleRecord());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("\"/proc/KLD5312.ini.tmp."), std::string::npos) << *failure;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A read that the system fails (a failing disk or network share) leaves the start-up with
// the values it had, says why, and keeps Exit from replacing the file.
TEST(SettingsFileReadError, IsReportedAsUnreadableAndAppliesNothing) {
    // Reading this file from its start fails with an I/O error on Linux.
    const std::filesystem::path failing = "/proc/self/mem";
    if (!std::filesystem::exists(failing)) {
        GTEST_SKIP() << "no file here whose reading fails";
    }
    RecordingTarget target;
    SettingsFile file(failing);
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Unreadable);
    EXPECT_NE(file.Load(target).error.find("\"/proc/self/mem\": the file cannot be read: "),
              std::string::npos);
    EXPECT_TRUE(target.log.empty());
    const std::optional<std::string> message = file.LoadMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->rfind("The saved settings cannot be read from \"/proc/self/mem\": ", 0), 0u)
        << *message;
}

}  // namespace
}  // namespace kld
