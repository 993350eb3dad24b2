// Links of other users in shared folders, names that lead to one file, and what may stand
// where a report or a capture is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_paths/file_paths.h"
#include "tests/support/second_user.h"

namespace kld {
namespace {

namespace fs = std::filesystem;

class FilePaths : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kld-file-paths-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        previous_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    static std::string ContentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // A link at `link` to `target`, made by `owner`.
    static void Plant(const fs::path& target, const fs::path& link, uid_t owner) {
        fs::remove(link);
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << std::strerror(errno);
    }

    // What writing "new" at `path` comes to: "written", "refused: why" or "error: why".
    static std::string WriteThrough(const fs::path& path, WriteTarget target) {
        const OpenedFile opened = OpenForWriting(path, target);
        if (opened.file == nullptr) {
            return opened.refused.empty() ? "error: " + std::string(std::strerror(opened.error))
                                          : "refused: " + opened.refused;
        }
        std::fputs("new", opened.file);
        return std::fclose(opened.file) == 0 ? "written" : "error on close";
    }

    fs::path dir_;
    fs::path previous_;
};

// Any way of naming a file is the file, whether it exists yet or not; anything else is not.
TEST_F(FilePaths, IsSameFileSeesThroughNamesAndLinks) {
    const fs::path file = dir_ / "settings.ini";
    Write(file, "x");
    Write(dir_ / "other", "x");
    fs::create_hard_link(file, dir_ / "hard");
    fs::create_symlink(file, dir_ / "link");
    fs::create_symlink(dir_ / "future", dir_ / "dangling");
    fs::create_directory_symlink("sub", dir_ / "to-sub");
    struct Case {
        fs::path a;
        fs::path b;
        bool same;
    };
    const Case cases[] = {
        {file, file, true},
        {file, dir_ / "sub" / ".." / "settings.ini", true},
        {file, dir_ / "hard", true},
        {dir_ / "link", file, true},
        {dir_ / "dangling", dir_ / "future", true},
        {dir_ / "sub" / "new", dir_ / "sub" / "." / "new", true},
        {dir_ / "to-sub" / "new", dir_ / "sub" / "new", true},
        // Relative names from the working folder, of files that do not exist yet.
        {"out", "./out", true},
        {"out", "sub/../out", true},
        {"out", dir_ / "out", true},
        {"to-sub/new", "./sub/new", true},
        {"settings.ini", "link", true},
        {file, dir_ / "other", false},
        {dir_ / "dangling", dir_ / "other", false},
        {dir_ / "new", dir_ / "newer", false},
        {"out", "sub/out", false},
        {file, dir_, false},
    };
    fs::current_path(dir_);
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(IsSameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

// A link another user made, in any folder others may write (sticky like /tmp,
// world-writable, or writable by a group), is not followed: neither as the file itself,
// nor as a folder on the way, nor at the end of the user's own link. Nothing is written
// where it leads.
TEST_F(FilePaths, AnotherUsersLinkIsNeverFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    const fs::path victim = dir_ / "sub" / "victim";
    struct Case {
        const char* name;
        fs::path path;
        std::string text;  // ForeignLinkText
    };
    const std::vector<Case> cases = {
        {"the file", dir_ / "planted", "is a link that another user made"},
        {"a folder on the way", dir_ / "planted-folder" / "victim",
         "leads through \"" + (dir_ / "planted-folder").string() +
             "\", a link that another user made"},
        {"behind the user's own link", dir_ / "mine",
         "leads through \"" + (dir_ / "planted").string() + "\", a link that another user made"},
    };
    for (const mode_t folderMode : {01777, 0777, 02775}) {
        ASSERT_EQ(::chmod(dir_.c_str(), folderMode), 0);
        Plant(victim, dir_ / "planted", kNobody);
        Plant(dir_ / "sub", dir_ / "planted-folder", kNobody);
        Plant(dir_ / "planted", dir_ / "mine", 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", folder mode " + std::to_string(folderMode));
            Write(victim, "precious");
            const PathPlace followed = FollowLinks(c.path);
            EXPECT_EQ(ForeignLinkText(followed), c.text);
            EXPECT_NE(followed.place, victim);
            for (const WriteTarget target : {WriteTarget::RegularFile, WriteTarget::AnyFile}) {
                EXPECT_EQ(WriteThrough(c.path, target), "refused: " + c.text);
            }
            EXPECT_EQ(ContentOf(victim), "precious");
        }
    }
    // The administrator's link in the same folder is followed.
    Plant(victim, dir_ / "planted", 0);
    EXPECT_EQ(WriteThrough(dir_ / "planted", WriteTarget::RegularFile), "written");
    EXPECT_EQ(ContentOf(victim), "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "planted"));
}

// For a user who is not the administrator, the user's own links and the administrator's
// are followed, and a third user's are not.
TEST_F(FilePaths, TheUsersOwnAndTheAdministratorsLinksAreFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make links of three owners";
    }
    constexpr uid_t kThirdUser = kNobody - 1;
    ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
    ASSERT_EQ(::chown((dir_ / "sub").c_str(), kNobody, kNobody), 0);
    const fs::path target = dir_ / "sub" / "report.xml";
    std::string answers;
    for (const uid_t owner : {kNobody, uid_t{0}, kThirdUser}) {
        Plant(target, dir_ / "link", owner);
        answers += InChild(
                       [&] {
                           return FollowLinks(dir_ / "link").foreignLink.string() + " " +
                                  WriteThrough(dir_ / "link", WriteTarget::RegularFile);
                       },
                       true) +
                   "\n";
    }
    EXPECT_EQ(answers, " written\n written\n" + (dir_ / "link").string() +
                           " refused: is a link that another user made\n");
}

// A report goes to a regular file or a new one, a capture also to a pipe or a device;
// nothing is opened that the target does not take, and a file is emptied only once it is
// known to be one.
TEST_F(FilePaths, OpenForWritingTakesOnlyWhatTheTargetTakes) {
    using enum WriteTarget;
    struct Case {
        const char* name;
        void (*make)(const fs::path& place);
        WriteTarget target;
        std::string outcome;
        fs::file_type left;  // what stands at the place afterwards
    };
    const auto none = [](const fs::path&) {};
    const auto regular = [](const fs::path& place) { Write(place, "old report"); };
    const auto pipe = [](const fs::path& place) { ::mkfifo(place.c_str(), 0666); };
    const auto folder = [](const fs::path& place) { fs::create_directory(place); };
    const auto devNull = [](const fs::path& place) { fs::create_symlink("/dev/null", place); };
    const std::vector<Case> cases = {
        {"new report", none, RegularFile, "written", fs::file_type::regular},
        {"old report", regular, RegularFile, "written", fs::file_type::regular},
        {"pipe as report", pipe, RegularFile, "refused: is a named pipe, not a regular file",
         fs::file_type::fifo},
        {"pipe without reader as capture", pipe, AnyFile, "error: No such device or address",
         fs::file_type::fifo},
        {"folder as report", folder, RegularFile, "refused: is a folder, not a regular file",
         fs::file_type::directory},
        {"folder as capture", folder, AnyFile, "error: Is a directory", fs::file_type::directory},
        {"device as report", devNull, RegularFile, "refused: is a device, not a regular file",
         fs::file_type::symlink},
        {"device as capture", devNull, AnyFile, "written", fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = dir_ / "place";
        fs::remove_all(place);
        c.make(place);
        EXPECT_EQ(WriteThrough(place, c.target), c.outcome);
        EXPECT_EQ(fs::symlink_status(place).type(), c.left);
        if (c.left == fs::file_type::regular) {
            EXPECT_EQ(ContentOf(place), "new");
        }
    }
    EXPECT_EQ(WriteThrough(dir_ / "missing" / "place", RegularFile),
              "error: No such file or directory");
}

// A program's open files in /proc (where /dev/stdout and a shell's <(...) lead) name no
// path, and are followed as the system follows them: a capture goes into such a pipe.
TEST_F(FilePaths, AProcessesOpenPipeTakesACaptureButNoReport) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const fs::path writeEnd = "/dev/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(WriteThrough(writeEnd, WriteTarget::RegularFile),
              "refused: is a named pipe, not a regular file");
    EXPECT_EQ(WriteThrough(writeEnd, WriteTarget::AnyFile), "written");
    char got[8] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 3);
    EXPECT_EQ(std::string(got), "new");
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace kld
