// What is not the bench's to read or write: special files, other users' links, files that
// are not settings files, and the leftovers of a killed save.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Something other than a regular file in the file's place: the start-up neither blocks
// nor reads it, says so, and Exit leaves it as it is without writing into it.
struct SpecialCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::filesystem::file_type type;  // what must still stand there at the end
    const char* kind;
    friend void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsSpecialFile : public SettingsFileOnDisk,
                            public testing::WithParamInterface<SpecialCase> {};

TEST_P(SettingsSpecialFile, IsUnreadableAtOnceAndLeftAsItIs) {
    const SpecialCase& c = GetParam();
    c.make(path_);
    const std::string answer = InChild([&] { return LoadAndSave(path_); }, false);
    EXPECT_EQ(answer.rfind("Unreadable | \"" + path_.string() + "\": it is " + c.kind +
                               ", not a regular file | The settings were not saved: the settings "
                               "file could not be read at start-up",
                           0),
              0u)
        << answer;
    EXPECT_EQ(std::filesystem::symlink_status(path_).type(), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsSpecialFile,
    testing::Values(
        SpecialCase{"NamedPipe", [](const auto& path) { ::mkfifo(path.c_str(), 0666); },
                    std::filesystem::file_type::fifo, "a named pipe"},
        SpecialCase{"LinkToDevZero",
                    [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
                    std::filesystem::file_type::symlink, "a device"},
        SpecialCase{"LinkToDevUrandom",
                    [](const auto& path) { std::filesystem::create_symlink("/dev/urandom", path); },
                    std::filesystem::file_type::symlink, "a device"},
        SpecialCase{"Folder", [](const auto& path) { std::filesystem::create_directory(path); },
                    std::filesystem::file_type::directory, "a folder"}),
    [](const testing::TestParamInfo<SpecialCase>& param) { return std::string(param.param.name); });

// A link another user made could lead the bench to any of the user's files, whatever
// the folder allows (sticky like /tmp, world-writable, or writable by a group): the start-up
// reads nothing through it and Exit does not follow it. The file it leads to holds
// settings here, so that only the link's owner protects it.
TEST_F(SettingsFileOnDisk, ALinkOfAnotherUserIsNotFollowedInAnyFolder) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    const std::filesystem::path victim = dir_ / "victim";
    const std::string refused = "The settings were not saved: \"" + path_.string() +
                                "\" is a link that another user made, so Exit leaves it as it "
                                "is.\n\nRemove the link, or start the bench in a folder of your "
                                "own, for the next run's settings to be kept.";
    for (const mode_t folderMode : {01777, 0777, 02775}) {
        SCOPED_TRACE(folderMode);
        Write(victim, kOldSettings);
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(dir_.c_str(), folderMode), 0);
        std::filesystem::remove(path_);
        std::filesystem::create_symlink(victim, path_);
        ASSERT_EQ(::lchown(path_.c_str(), kNobody, kNobody), 0);

        SettingsFile file(path_);
        RecordingTarget target;
        const SettingsLoadResult& load = file.Load(target);
        EXPECT_EQ(load.status, SettingsLoadResult::Status::Unreadable);
        EXPECT_NE(load.error.find("a link that another user made"), std::string::npos)
            << load.error;
        EXPECT_TRUE(target.log.empty());
        EXPECT_TRUE(file.LoadMessage().has_value());
        EXPECT_EQ(file.Save(ExampleRecord())
                      .value_or("saved")
                      .rfind("The settings were not saved: the settings file could not be read at "
                             "start-up",
                             0),
                  0u);
        // Planted after the start-up: Exit finds it all the same.
        EXPECT_EQ(SettingsFile(path_).Save(ExampleRecord()), refused);
        EXPECT_EQ(ContentOf(victim), kOldSettings);
        EXPECT_TRUE(std::filesystem::is_symlink(path_));
    }
    // The user's own link in the same folder is followed.
    ASSERT_EQ(::lchown(path_.c_str(), 0, 0), 0);
    EXPECT_EQ(LoadAndSave(path_), "Read |  | saved");
    EXPECT_EQ(ContentOf(victim), kExampleFile);
}

// The administrator's link is followed for any user, as is the user's own.
TEST_F(SettingsFileOnDisk, TheAdministratorsAndTheUsersOwnLinksAreFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make links of two owners";
    }
    const std::filesystem::path victim = dir_ / "settings";
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    for (const uid_t owner : {uid_t{0}, kNobody}) {
        SCOPED_TRACE(owner);
        Write(victim, kOldSettings);
        ASSERT_EQ(::chown(victim.c_str(), kNobody, kNobody), 0);
        std::filesystem::remove(path_);
        std::filesystem::create_symlink(victim, path_);
        ASSERT_EQ(::lchown(path_.c_str(), owner, owner), 0);
        EXPECT_EQ(InChild([&] { return LoadAndSave(path_); }, true), "Read |  | saved");
        EXPECT_EQ(ContentOf(victim), kExampleFile);
    }
}

struct NotSettingsCase {
    const char* name;
    std::string content;
};

// A file whose first line is not the settings header is someone else's (notes, a key, a
// file that happens to bear the name): the start-up says so without showing a byte of
// it, and Exit leaves it as it is, under this name or another.
TEST_F(SettingsFileOnDisk, AFileThatIsNotASettingsFileIsLeftAsItIsAndNotShown) {
    const std::string secret = "root:$6$s3cr3t";
    const NotSettingsCase cases[] = {
        {"Notes", secret + ":19000:0:99999:7:::\n" + kExampleFile},
        {"OtherVersion", ExampleWithLine(1, "\"KLD5312 v1.1\"")},
        {"UnclosedHeader", "\"" + secret + "\r\n" + kExampleFile},
        {"Binary", std::string("\x7F"
                               "ELF\x02\x01\x01\0\0\0",
                               10) +
                       secret},
        {"Blanks", std::string(kSettingsReadLimit * 4, '\0') + secret},
    };
    const std::filesystem::path notes = dir_ / "notes";
    for (const NotSettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool hardLinked : {false, true}) {
            std::filesystem::remove(path_);
            std::filesystem::remove(notes);
            Write(hardLinked ? notes : path_, c.content);
            if (hardLinked) {
                std::filesystem::create_hard_link(notes, path_);
            }
            SettingsFile file(path_);
            RecordingTarget target;
            const SettingsLoadResult& load = file.Load(target);
            EXPECT_EQ(load.status, SettingsLoadResult::Status::Unreadable);
            EXPECT_TRUE(target.log.empty());
            const std::string message = file.LoadMessage().value_or("no message");
            const std::string saved = file.Save(ExampleRecord()).value_or("saved");
            EXPECT_NE(message.find("it is not a settings file of the bench"), std::string::npos)
                << message;
            EXPECT_NE(saved.find("so Exit leaves it as it is"), std::string::npos) << saved;
            for (const std::string& text : {load.error, message, saved}) {
                EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
                EXPECT_EQ(text.find("v1.1"), std::string::npos) << text;
            }
            EXPECT_EQ(FileContent(), c.content);
            EXPECT_EQ(std::filesystem::hard_link_count(path_), hardLinked ? 2u : 1u);
        }
    }
}

// The file's place taken by someone else's file between the start-up and Exit: Exit
// still leaves it.
TEST_F(SettingsFileOnDisk, AFileThatIsNoLongerASettingsFileAtExitIsLeftAsItIs) {
    SettingsFile file(path_);
    RecordingTarget target;
    EXPECT_EQ(file.Load(target).status, SettingsLoadResult::Status::Created);
    WriteFile("my notes\n");
    EXPECT_EQ(file.Save(ExampleRecord()),
              "The settings were not saved: \"" + path_.string() +
                  "\" is not a settings file of the bench, so Exit leaves it as it is.\n\nMove it "
                  "out of the way for the next run's settings to be kept.");
    EXPECT_EQ(FileContent(), "my notes\n");
}

// An empty file, and a header that differs only in letter case, are the bench's: they
// restore nothing and Exit writes the settings over them.
TEST_F(SettingsFileOnDisk, AnEmptyFileOrAHeaderInOtherLetterCaseIsRewrittenAtExit) {
    for (const std::string& content : {std::string(), ExampleWithLine(1, "\"kld5312 V1.0\""),
                                       ExampleWithLine(1, "\"KLD5312 V1.0\"")}) {
        WriteFile(content);
        SettingsFile file(path_);
        RecordingTarget target;
        const SettingsLoadResult& load = file.Load(target);
        EXPECT_EQ(load.status, SettingsLoadResult::Status::Read) << content;
        EXPECT_TRUE(target.log.empty()) << content;
        EXPECT_EQ(file.LoadMessage(), std::nullopt) << content;
        EXPECT_EQ(file.Save(ExampleRecord()), std::nullopt) << content;
        EXPECT_EQ(FileContent(), kExampleFile);
    }
}

// A save killed between writing its temporary file and renaming it leaves that file; the
// next save removes it. Only names of our pattern, regular files of the user's own, go:
// anything else that looks alike stays as it is.
TEST_F(SettingsFileOnDisk, LeftoverTemporaryFilesOfOursAreRemovedAtTheNextSave) {
    const std::string base = std::string(kSettingsFileName) + ".tmp.";
    const std::filesystem::path victim = dir_ / "victim";
    Write(victim, "precious");
    for (const char* ours : {"8jifiFMW", "AAAAAAAA", "z0z0z0z0"}) {
        Write(dir_ / (base + ours), kExampleFile.substr(0, 40));
    }
    std::vector<std::string> kept = {"victim", std::string(kSettingsFileName)};
    for (const char* alike : {"short", "8jifiFMWx", "8jif-FMW", "8jifiFM\xC3\xA9"}) {
        Write(dir_ / (base + alike), "not ours");
        kept.push_back(base + alike);
    }
    std::filesystem::create_symlink(victim, dir_ / (base + "LinkLink"));
    std::filesystem::create_directory(dir_ / (base + "Folder12"));
    Write(dir_ / "other.ini.tmp.8jifiFMW", "not ours");
    kept.insert(kept.end(), {base + "LinkLink", base + "Folder12", "other.ini.tmp.8jifiFMW"});
    if (IsRoot()) {
        Write(dir_ / (base + "Nobodys1"), "not ours");
        ASSERT_EQ(::chown((dir_ / (base + "Nobodys1")).c_str(), kNobody, kNobody), 0);
        kept.push_back(base + "Nobodys1");
    }
    std::sort(kept.begin(), kept.end());

    EXPECT_EQ(SettingsFile(path_).Save(ExampleRecord()), std::nullopt);
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(ContentOf(victim), "precious");
    EXPECT_EQ(FileContent(), kExampleFile);
}

}  // namespace
}  // namespace kld
