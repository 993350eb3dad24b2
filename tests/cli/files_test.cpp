// What kldctl reads and writes on a shared machine: outputs never overwrite inputs however
// they are named, standard input is an input, reports go only to regular files, another
// user's links are never followed, and a run that does not start says so in its report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/kldctl.h"
#include "tests/cli/program_fixture.h"
#include "tests/support/second_user.h"

namespace kld::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = "write 1 test 01\nread 1 test == 01\n";
// A report of an earlier run that passed.
constexpr const char* kOldReport = "<testsuites name=\"kldctl\" tests=\"1\" failures=\"0\"/>\n";

class FilesTest : public ProgramTest {
protected:
    void SetUp() override { std::ofstream(folder / "board.kld") << kScript; }

    // The JUnit report at `name` says that the run did not start, for `why`.
    void ExpectNotStartedReport(const std::string& name, const std::string& why) const {
        const std::string xml = ReadFile(folder / name);
        EXPECT_NE(xml.find("<error type=\"usage\" message=\"the run did not start: " + why),
                  std::string::npos)
            << xml;
        EXPECT_TRUE(xml.ends_with("</testsuites>\n")) << xml;
    }
};

// "out" and "./out", "KLD5312.ini" and "./KLD5312.ini" are one file before either exists:
// the run is refused before anything is written, and a JUnit path that is no input says
// why.
TEST_F(FilesTest, OutputsNamedOtherwiseAreTheSameFileBeforeTheyExist) {
    struct Case {
        std::string options;
        std::string refusal;
        std::vector<std::string> absent;  // never made
        std::string report;               // the JUnit file that says why; empty: none
    };
    const std::vector<Case> cases = {
        {"-c out -j ./out", "--junit names the same file as --capture (./out)", {}, "out"},
        {"-c ./c.vcd --junit=c.vcd",
         "--junit names the same file as --capture (c.vcd)",
         {},
         "c.vcd"},
        {"-j ./KLD5312.ini",
         "--junit names the same file as the settings file (./KLD5312.ini)",
         {"KLD5312.ini"},
         ""},
        {"-c sub/../KLD5312.ini -j r.xml",
         "--capture names the settings file KLD5312.ini",
         {"KLD5312.ini"},
         "r.xml"},
    };
    fs::create_directory(folder / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        for (const char* name : {"out", "c.vcd", "r.xml"}) {
            fs::remove(folder / name);
        }
        EXPECT_EQ(Shell("--port sim " + c.options + " run board.kld"), cli::kStatusUsage);
        EXPECT_TRUE(stderrText.starts_with("kldctl: " + c.refusal)) << stderrText;
        EXPECT_TRUE(stdoutText.starts_with("TAP version 13\n1..1\nBail out! " + c.refusal))
            << stdoutText;
        for (const std::string& name : c.absent) {
            EXPECT_FALSE(fs::exists(folder / name)) << name;
        }
        if (!c.report.empty()) {
            ExpectNotStartedReport(c.report, c.refusal);
        }
        EXPECT_EQ(ReadFile(folder / "board.kld"), kScript);
    }
}

// "run - < board.kld": standard input is an input like a script file, and one that cannot
// be read is no empty script that passes.
TEST_F(FilesTest, StandardInputIsAnInputThatMustBeRead) {
    fs::create_directory(folder / "sub");
    struct Case {
        std::string arguments;
        int status;
        std::string message;  // what standard error says first
        bool report;          // r.xml says why the run did not start
    };
    const std::vector<Case> cases = {
        {"-j board.kld run - <board.kld", cli::kStatusUsage,
         "--junit names the same file as standard input (board.kld), which it would overwrite",
         false},
        {"-c ./board.kld -j r.xml run - <board.kld", cli::kStatusUsage,
         "--capture names the same file as standard input (./board.kld)", true},
        {"-j r.xml run - <sub", cli::kStatusUsage,
         "the script on standard input cannot be read: Is a directory.", true},
        {"-j r.xml -c c.vcd run - <board.kld", cli::kStatusDone, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::ofstream(folder / "r.xml") << kOldReport;
        EXPECT_EQ(Shell("--port sim " + c.arguments), c.status);
        EXPECT_TRUE(stderrText.starts_with(c.message.empty() ? "" : "kldctl: " + c.message))
            << stderrText;
        EXPECT_EQ(stdoutText.find("Bail out! ") == std::string::npos, c.status == cli::kStatusDone)
            << stdoutText;
        EXPECT_EQ(ReadFile(folder / "board.kld"), kScript);
        if (c.report) {
            ExpectNotStartedReport("r.xml", c.message);
        }
    }
}

// A run refused before it starts replaces the report of an earlier run that passed, unless
// the JUnit path is one of its inputs.
TEST_F(FilesTest, ARunRefusedBeforeItStartsRewritesItsJUnitReport) {
    struct Case {
        std::string arguments;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"-c board.kld run board.kld", "--capture names the same file as the script"},
        {"-c ./KLD5312.ini run board.kld", "--capture names the settings file KLD5312.ini"},
        {"--drivers 99 run board.kld", "--drivers takes a number from 1 to 16"},
        {"write 1 test 01", "--junit reports the expectations of a script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::ofstream(folder / "r.xml") << kOldReport;
        EXPECT_EQ(Shell("--port sim -j r.xml " + c.arguments), cli::kStatusUsage);
        ExpectNotStartedReport("r.xml", c.refusal);
    }
    // A command that is no run has no TAP to say it in.
    EXPECT_EQ(stdoutText, "");
}

// The JUnit report goes to a regular file or a new one: a named pipe (read or not) or a
// device is refused at once, and nothing is written into it.
TEST_F(FilesTest, AJUnitReportGoesOnlyToARegularFile) {
    ASSERT_EQ(::mkfifo((folder / "pipe.xml").c_str(), 0666), 0);
    fs::create_symlink("/dev/null", folder / "null.xml");
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "a program reads the pipe" : "no program reads the pipe");
        const int reader = read ? ::open((folder / "pipe.xml").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        EXPECT_EQ(Shell("--port sim -j pipe.xml run board.kld"), cli::kStatusUsage);
        EXPECT_EQ(stderrText,
                  "kldctl: the JUnit report pipe.xml is a named pipe, not a regular file; choose "
                  "a regular file of your own, or a new one.\n");
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
        }
    }
    EXPECT_EQ(Shell("--port sim -j null.xml run board.kld"), cli::kStatusUsage);
    EXPECT_NE(stderrText.find("null.xml is a device, not a regular file"), std::string::npos)
        << stderrText;
}

// Another user's link, planted where a shared folder lets anyone (sticky like /tmp,
// writable by all, or by a group without the sticky bit), is not followed: not for the
// JUnit report, the capture or the script, nor as a folder on the way. The run is refused,
// the link named, and nothing is written where it leads; the report of the user's own says
// why.
TEST_F(FilesTest, AnotherUsersLinkIsNeverFollowed) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    const fs::path victim = folder / "private" / "victim";
    fs::create_directory(folder / "private");
    struct Case {
        std::string arguments;
        std::string refusal;
        std::string report;  // the user's own JUnit file that says why; empty: none
    };
    const std::vector<Case> cases = {
        {"-j planted run board.kld", "--junit planted is a link that another user made", ""},
        {"-c planted -j r.xml run board.kld", "--capture planted is a link that another user made",
         "r.xml"},
        {"-j r.xml run planted", "the script planted is a link that another user made", "r.xml"},
        {"-j planted-folder/victim run board.kld",
         "--junit planted-folder/victim leads through \"" + (folder / "planted-folder").string() +
             "\", a link that another user made",
         ""},
    };
    for (const mode_t folderMode : {01777, 0777, 02775}) {
        ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
        for (const auto& [link, target] :
             {std::pair{"planted", victim}, std::pair{"planted-folder", victim.parent_path()}}) {
            fs::remove(folder / link);
            fs::create_symlink(target, folder / link);
            ASSERT_EQ(::lchown((folder / link).c_str(), kNobody, kNobody), 0)
                << std::strerror(errno);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments + ", folder mode " + std::to_string(folderMode));
            std::ofstream(victim) << "root:$6$s3cr3t:19000:0:99999:7:::\n";
            fs::remove(folder / "r.xml");
            EXPECT_EQ(Shell("--port sim " + c.arguments), cli::kStatusUsage);
            EXPECT_EQ(stderrText, "kldctl: " + c.refusal +
                                      "; kldctl does not follow it. Remove the link, or choose a "
                                      "file in a folder of your own.\n");
            EXPECT_EQ(ReadFile(victim), "root:$6$s3cr3t:19000:0:99999:7:::\n");
            EXPECT_EQ(fs::exists(folder / "r.xml"), !c.report.empty());
            if (!c.report.empty()) {
                ExpectNotStartedReport(c.report, c.refusal);
                EXPECT_EQ(ReadFile(folder / c.report).find("s3cr3t"), std::string::npos);
            }
        }
    }
    // The user's own link is followed.
    ASSERT_EQ(::lchown((folder / "planted").c_str(), 0, 0), 0);
    EXPECT_EQ(Shell("--port sim -j planted run board.kld"), cli::kStatusDone) << stderrText;
    EXPECT_NE(ReadFile(victim).find("<testsuites"), std::string::npos);
}

}  // namespace
}  // namespace kld::testing
