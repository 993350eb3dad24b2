// kldctl.exe, the Windows build, under Wine: each shared script gives the same report,
// status and capture as kldctl on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/emulated/script_files.h"
#include "tests/support/program_run.h"

namespace kld::testing {
namespace {

// The Windows C runtime writes the standard streams in text mode, so every line ends in
// CR LF there; the lines themselves must be the same.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The times of a capture come from the machine's clock and differ between any two runs;
// the header, the signals and every value change in its order must be the same, byte for
// byte (the capture is written in binary mode on both systems).
std::string WithoutTimes(const std::string& capture) {
    std::istringstream lines(capture);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("#")) {
            kept += line + "\n";
        }
    }
    return kept;
}

class WineTest : public ::testing::Test {
protected:
    WineTest() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "linux");
        std::filesystem::create_directories(folder / "windows");
        wine = CurrentEnvironment();
        wine.insert(wine.end(), {"WINEPREFIX=" KLD_WINE_PREFIX, "WINEDEBUG=-all",
                                 // No Mono or Gecko installer on the prefix's first start.
                                 "WINEDLLOVERRIDES=mscoree,mshtml="});
    }
    ~WineTest() override { std::filesystem::remove_all(folder); }

    ProgramRun Windows(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"wine", KLDCTL_EXE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, folder / "windows", {}, wine, folder);
    }
    ProgramRun Linux(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{KLDCTL_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, folder / "linux", {}, CurrentEnvironment(), folder);
    }

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kld-wine-test";
    std::vector<std::string> wine;
};

TEST_F(WineTest, KldctlExeRunsTheScriptsAsKldctlDoes) {
    if (!std::filesystem::exists(KLDCTL_EXE)) {
        GTEST_SKIP() << KLDCTL_EXE << " is missing: build it with make windows";
    }
    // The first start of a Wine prefix says so on standard error; let it happen here.
    const ProgramRun version = Windows({"--version"});
    ASSERT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(WithoutCarriageReturns(version.out), Linux({"--version"}).out);

    for (const std::string& script : SharedScripts()) {
        SCOPED_TRACE(script);
        CopyScript(script, folder / "linux");
        CopyScript(script, folder / "windows");
        // The record is the Linux build's alone; said below.
        const std::vector<std::string> arguments{"--port",    "sim",     "--results", "none",
                                                 "--capture", "run.vcd", "run",       script};

        const ProgramRun onWindows = Windows(arguments);
        const ProgramRun onLinux = Linux(arguments);

        EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.err;
        EXPECT_EQ(WithoutCarriageReturns(onWindows.out), onLinux.out);
        EXPECT_EQ(WithoutCarriageReturns(onWindows.err), onLinux.err);
        EXPECT_EQ(WithoutTimes(FileText(folder / "windows" / "run.vcd")),
                  WithoutTimes(FileText(folder / "linux" / "run.vcd")));
    }
}

// The Windows build has no results store: a run says it records nothing, and one told to
// record is refused.
TEST_F(WineTest, KldctlExeSaysThatItRecordsNothing) {
    if (!std::filesystem::exists(KLDCTL_EXE)) {
        GTEST_SKIP() << KLDCTL_EXE << " is missing: build it with make windows";
    }
    const std::string script = SharedScripts().front();
    CopyScript(script, folder / "windows");
    const ProgramRun byDefault = Windows({"--port", "sim", "run", script});
    EXPECT_NE(WithoutCarriageReturns(byDefault.out)
                  .find("# this build of kldctl has no results store (it was built without "
                        "SQLite and libpq), so it records nothing\n"),
              std::string::npos)
        << byDefault.out;
    const ProgramRun told = Windows({"--port", "sim", "--results", "r.sqlite", "run", script});
    EXPECT_EQ(told.status, 2);
    EXPECT_NE(told.err.find("--results \"r.sqlite\": this build of kldctl has no results store"),
              std::string::npos)
        << told.err;
}

}  // namespace
}  // namespace kld::testing
