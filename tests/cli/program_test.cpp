#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The installed program as a CI job starts it, in a folder of the test's own.
class ProgramTest : public KldctlTest {
protected:
    int Shell(const std::string& arguments) {
        const std::string command = "cd '" + folder.string() + "' && '" KLDCTL_PATH "' " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        stdoutText = FileText(folder / "out.txt");
        stderrText = FileText(folder / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string stdoutText;
    std::string stderrText;
};

TEST_F(ProgramTest, ResultsGoToStandardOutputAndTheStatusTellsTheVerdict) {
    std::ofstream(folder / "board-test.kld") << "drivers 2\n"
                                                "write all shutdown 01\n"
                                                "write 2 digit0 3F\n"
                                                "read 2 digit0 == 3F\n"
                                                "read 1 digit0 == 3F\n";
    EXPECT_EQ(Shell("--port sim --junit results.xml run board-test.kld"), 1);
    EXPECT_EQ(stdoutText,
              "TAP version 13\n1..2\nok 1 - read 2 digit0 == 3F\n"
              "not ok 2 - read 1 digit0 == 3F\n"
              "# line 5: read 1 digit0 == 3F: expected 3F, got 00\n");
    EXPECT_EQ(stderrText, "");
    EXPECT_NE(FileText(folder / "results.xml").find("failures=\"1\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "KLD5312.ini"));
}

TEST_F(ProgramTest, EachExitStatusFromTheShell) {
    EXPECT_EQ(Shell("--version"), 0);
    EXPECT_EQ(stdoutText, std::string("kldctl ") + KLD_VERSION + "\n");
    EXPECT_EQ(Shell("--port sim --drivers 2 read 2 decode"), 0);
    EXPECT_EQ(stdoutText, "00\n");
    std::ofstream(folder / "in.txt") << "write 1 test 01\nread 1 test == 00\n";
    EXPECT_EQ(Shell("--port sim run - <in.txt"), 1);
    EXPECT_EQ(stdoutText,
              "TAP version 13\n1..1\nnot ok 1 - read 1 test == 00\n"
              "# line 2: read 1 test == 00: expected 00, got 01\n");
    EXPECT_EQ(Shell("--port sim write 1 digit9 00"), 2);
    EXPECT_EQ(stdoutText, "");
    EXPECT_NE(stderrText.find("kldctl: unknown register \"digit9\""), std::string::npos);
    EXPECT_EQ(Shell("--port sim --capture no/such/folder.vcd write 1 test 01"), 3);
    EXPECT_NE(stderrText.find("cannot be created"), std::string::npos);
}

}  // namespace
}  // namespace kld::testing
