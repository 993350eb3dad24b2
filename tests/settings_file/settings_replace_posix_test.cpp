// How a save replaces the settings file, or writes it in place, on POSIX systems.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "settings_file/settings_file.h"
#include "tests/settings_file/posix_child.h"
#include "tests/settings_file/settings_fixture.h"

namespace kld {
namespace {

// Something other than a regular file that took the file's place after the start-up: Exit
// says what it is and leaves it there.
TEST_F(SettingsFileOnDisk, AFolderInTheFilesPlaceAtExitIsLeftAsItIs) {
    SettingsFile file(path_);
    RecordingTarget target;
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Created);
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    Write(path_ / "kept", "x");
    EXPECT_EQ(file.Save(ExampleRecord()),
              "The settings were not saved: \"" + path_.string() +
                  "\" is a folder, not a regular file, so Exit leaves it as it is.\n\nMove it out "
                  "of the way for the next run's settings to be kept.");
    EXPECT_EQ(ContentOf(path_ / "kept"), "x");
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(kSettingsFileName)});
}

// A file far larger than the settings costs no more memory than the settings: the child
// may not grow by more than a fraction of the file's size.
TEST_F(SettingsFileOnDisk, AHugeFileIsReadOnlyAsFarAsTheSettingsGo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    constexpr off_t kHuge = off_t{1} << 30;
    WriteFile(kExampleFile);
    ASSERT_EQ(::truncate(path_.c_str(), kHuge), 0);
    const std::string answer = InChild(
        [&] {
            rlimit limit{};
            ::getrlimit(RLIMIT_AS, &limit);
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line) && !line.starts_with("VmSize:")) {
            }
            const rlim_t used = std::stoull(line.substr(7)) * 1024;
            limit.rlim_cur = used + kHuge / 8;
            ::setrlimit(RLIMIT_AS, &limit);
            RecordingTarget target;
            SettingsFile file(path_);
            const SettingsLoadResult& load = file.Load(target);
            return std::string(StatusName(load.status)) +
                   (target.record == ExampleRecord() ? " as saved" : " but not as saved");
        },
        false);
    EXPECT_EQ(answer, "Read as saved");
#endif
}

TEST_F(SettingsFileOnDisk, AFileWithoutReadPermissionIsLeftAsItIs) {
    WriteFile(kExampleFile);
    ASSERT_EQ(::chown(path_.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_write);
    const std::string answer = InChild([&] { return LoadAndSave(path_); }, true);
    EXPECT_EQ(answer.rfind("Unreadable | \"" + path_.string() +
                               "\": Permission denied | The "
                               "settings were not saved: the settings file could not be read at "
                               "start-up (\"" +
                               path_.string() +
                               "\": Permission denied), so Exit leaves it as it is.\n\nMake it a "
                               "regular file that you may read, or remove it, for the next run's "
                               "settings to be kept.",
                           0),
              0u)
        << answer;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    EXPECT_EQ(FileContent(), kExampleFile);
}

// Read-only by its permissions: Exit leaves it as it is, for root as well.
TEST_F(SettingsFileOnDisk, AReadOnlyFileIsLeftAsItIs) {
    const std::string old = ExampleWithLine(6, "#TRUE#,5");
    WriteFile(old);
    ASSERT_EQ(::chown(path_.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    const std::string readOnly = "The settings were not saved: \"" + path_.string() +
                                 "\" is read-only, so Exit leaves it as it is.";
    for (const bool unprivileged : {false, true}) {
        const std::string answer = InChild([&] { return LoadAndSave(path_); }, unprivileged);
        EXPECT_NE(answer.find("Read |  | " + readOnly), std::string::npos) << answer;
        EXPECT_EQ(FileContent(), old);
        EXPECT_EQ(StatOf(path_).st_mode & 07777, 0444u);
    }
}

// A name planted where the old save put its temporary file, pointing at a file of the
// user's: the save neither follows it nor disturbs it.
TEST_F(SettingsFileOnDisk, APlantedTemporaryNameIsNeverFollowedNorTouched) {
    const std::filesystem::path planted = dir_ / (std::string(kSettingsFileName) + ".tmp");
    const std::filesystem::path victim = dir_ / "victim";
    Write(victim, "precious");
    for (const auto& plant : std::vector<std::function<void()>>{
             [&] { std::filesystem::create_symlink(victim, planted); },
             [&] { std::filesystem::create_symlink(dir_ / "nowhere", planted); },
             [&] { std::filesystem::create_directory(planted); },
         }) {
        std::filesystem::remove_all(planted);
        std::filesystem::remove(path_);
        plant();
        const std::filesystem::file_status before = std::filesystem::symlink_status(planted);
        EXPECT_EQ(SettingsFile(path_).Save(ExampleRecord()), std::nullopt);
        EXPECT_EQ(FileContent(), kExampleFile);
        EXPECT_EQ(ContentOf(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
        EXPECT_EQ(std::filesystem::symlink_status(planted).type(), before.type());
        EXPECT_EQ(Names(),
                  (std::vector<std::string>{std::string(kSettingsFileName),
                                            std::string(kSettingsFileName) + ".tmp", "victim"}));
    }
}

// Links stay links, relative or absolute, one after the other, and the file they lead to
// is written with its permissions; nothing is left beside either name.
TEST_F(SettingsFileOnDisk, ALinkStaysALinkAndTheFileItLeadsToIsWritten) {
    std::filesystem::create_directory(dir_ / "real");
    const std::filesystem::path real = dir_ / "real" / "settings";
    Write(real, kOldSettings);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, dir_ / "middle");
    std::filesystem::create_symlink("middle", path_);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(std::filesystem::read_symlink(path_), "middle");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "middle"));
    EXPECT_EQ(ContentOf(real), kExampleFile);
    EXPECT_EQ(StatOf(real).st_mode & 07777, 0640u);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{std::string(kSettingsFileName), "middle", "real"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "real"),
                            std::filesystem::directory_iterator()),
              1);
}

// A link to a file that is not there yet: the start-up does not create it empty, and
// Exit creates it with the settings, the link still a link.
TEST_F(SettingsFileOnDisk, ADanglingLinkIsFilledAtExitNotAtStartUp) {
    std::filesystem::create_directory(dir_ / "real");
    const std::filesystem::path real = dir_ / "real" / "settings";
    std::filesystem::create_symlink(real, path_);
    SettingsFile file(path_);
    RecordingTarget target;
    const SettingsLoadResult& load = file.Load(target);
    EXPECT_EQ(load.status, SettingsLoadResult::Status::Absent);
    EXPECT_NE(load.error.find("a link to a file that does not exist yet"), std::string::npos);
    EXPECT_EQ(file.LoadMessage(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(real));
    EXPECT_EQ(file.Save(ExampleRecord()), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(ContentOf(real), kExampleFile);
}

TEST_F(SettingsFileOnDisk, AHardLinkIsNotBroken) {
    const std::filesystem::path other = dir_ / "other name";
    WriteFile(kOldSettings);
    std::filesystem::create_hard_link(path_, other);
    const Inode before = InodeOf(path_);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    EXPECT_EQ(InodeOf(path_), before);
    EXPECT_EQ(std::filesystem::hard_link_count(path_), 2u);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(ContentOf(other), kExampleFile);
}

// The user may write the file but not the folder: the file is written where it is.
TEST_F(SettingsFileOnDisk, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const std::filesystem::path folder = dir_ / "locked";
    const std::filesystem::path path = folder / std::string(kSettingsFileName);
    std::filesystem::create_directory(folder);
    Write(path, kOldSettings);
    ASSERT_EQ(::chown(folder.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    ASSERT_EQ(::chown(path.c_str(), UnprivilegedUser(), UnprivilegedGroup()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const Inode before = InodeOf(path);
    EXPECT_EQ(InChild([&] { return LoadAndSave(path); }, true), "Read |  | saved");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ContentOf(path), kExampleFile);
    EXPECT_EQ(InodeOf(path), before);
}

// Root replaces the file and gives the new one the old one's owner and permissions.
TEST_F(SettingsFileOnDisk, TheOwnerAndPermissionsStay) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    WriteFile(kOldSettings);
    ASSERT_EQ(::chown(path_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0604), 0);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    const struct stat after = StatOf(path_);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(FileContent(), kExampleFile);
}

// Another user's file the user may write: a new file could not keep its owner, so it is
// written where it is.
TEST_F(SettingsFileOnDisk, AFileOfAnotherOwnerIsWrittenInPlace) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can set up a file of another owner that this user may write";
    }
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    WriteFile(kOldSettings);
    ASSERT_EQ(::chown(path_.c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0664), 0);
    const Inode before = InodeOf(path_);
    EXPECT_EQ(InChild([&] { return LoadAndSave(path_); }, true), "Read |  | saved");
    EXPECT_EQ(InodeOf(path_), before);
    EXPECT_EQ(StatOf(path_).st_uid, 0u);
    EXPECT_EQ(FileContent(), kExampleFile);
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(kSettingsFileName)});
}

// Lets this process write files only up to `bytes` long, as a disk that fills up in the
// middle of a save would; the write that reaches the limit fails instead of killing the
// process. Everything is restored when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return set_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
    bool set_ = false;
};

struct DiskFullCase {
    const char* name;
    bool hardLinked;  // written in place rather than replaced
    std::size_t room;
    friend void PrintTo(const DiskFullCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsDiskFull : public SettingsFileOnDisk,
                         public testing::WithParamInterface<DiskFullCase> {};

TEST_P(SettingsDiskFull, SaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    const DiskFullCase& c = GetParam();
    // Shorter than what the save writes: only a header.
    const std::string old = ExampleUpToLine(1);
    WriteFile(old);
    if (c.hardLinked) {
        std::filesystem::create_hard_link(path_, dir_ / "other");
    }
    ASSERT_LT(c.room, kExampleFile.size());
    std::optional<std::string> failure;
    {
        const FileSizeLimit limit(c.room);
        ASSERT_TRUE(limit.IsSet());
        failure = SettingsFile(path_).Save(ExampleRecord());
    }
    ASSERT_TRUE(failure.has_value()) << "the save reported success";
    const std::string written = c.hardLinked ? "KLD5312.ini\": " : "KLD5312.ini.tmp.";
    EXPECT_NE(failure->find(written), std::string::npos) << *failure;
    EXPECT_NE(failure->find("File too large"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("The settings file that was there is left as it was."),
              std::string::npos)
        << *failure;
    EXPECT_EQ(FileContent(), old);
    EXPECT_EQ(Names().size(), c.hardLinked ? 2u : 1u);
}

// No room at all, room for part of the file, room for all but its last byte.
INSTANTIATE_TEST_SUITE_P(
    Room, SettingsDiskFull,
    testing::Values(DiskFullCase{"ReplacedNoRoom", false, 0},
                    DiskFullCase{"ReplacedSomeRoom", false, 40},
                    DiskFullCase{"ReplacedAllButOneByte", false, kExampleFile.size() - 1},
                    DiskFullCase{"InPlaceSomeRoom", true, 40},
                    DiskFullCase{"InPlaceAllButOneByte", true, kExampleFile.size() - 1}),
    [](const testing::TestParamInfo<DiskFullCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace kld
