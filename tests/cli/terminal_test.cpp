// kldctl as the person at a station runs it: on a terminal (a pseudo-terminal of the
// test's), the script on standard input, the reports in files, and the questions asked on
// the terminal and answered there; and as a CI job runs it, without any terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/kldctl_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/terminal_run.h"

namespace kld::testing {
namespace {

const std::string kTerminalScript =
    "drivers 2\n"
    "require probe == 2        # both modules\n"
    "write all intensity 08\n"
    "pattern segments 0\n"
    "ask \"Did every segment light, A to DP?\"\n";

const std::string kTerminalPrompt = "Did every segment light, A to DP? [y/n/r] ";

// What a CI job's tools make of a run: prove reads the TAP and passes it or not, and the
// JUnit file is well-formed XML.
class TerminalTest : public KldctlTest {
protected:
    void SetUp() override {
        if (std::system("command -v prove >/dev/null && command -v xmllint >/dev/null") != 0) {
            GTEST_SKIP() << "prove or xmllint is missing (scripts/install-deps installs them)";
        }
    }

    std::vector<std::string> Arguments(const std::vector<std::string>& options) const {
        std::vector<std::string> argv = {KLDCTL_PATH, "--port", "sim:drivers=2", "--junit",
                                         "r.xml"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"run", "-"});
        return argv;
    }

    void ExpectReadByTools(const ProgramRun& run, bool provePasses) {
        std::ofstream(folder / "out.tap") << run.out;
        const std::string prove =
            "cd '" + folder.string() + "' && prove --exec cat out.tap >prove.txt 2>&1";
        EXPECT_EQ(std::system(prove.c_str()) == 0, provePasses) << FileText(folder / "prove.txt");
        const std::string lint = "xmllint --noout '" + (folder / "r.xml").string() + "'";
        EXPECT_EQ(std::system(lint.c_str()), 0) << FileText(folder / "r.xml");
    }
};

struct TypedCase {
    const char* name;
    std::vector<std::string> typed;  // each after the prompt
    int status;
    std::string verdict;
    bool provePasses;
};

TEST_F(TerminalTest, TheOperatorAnswersOnTheTerminalNotOnStandardInput) {
    const std::vector<TypedCase> cases = {
        {"yes", {"y\n"}, 0, "ok 2 - Did every segment light, A to DP?\n", true},
        {"no", {"n\n"}, 1, "not ok 2 - Did every segment light, A to DP?\n", false},
        {"repeat, then yes",
         {"r\n", "yes\n"},
         0,
         "ok 2 - Did every segment light, A to DP?\n",
         true},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "r.xml");
        TerminalRun run(Arguments({}), folder, kTerminalScript, CurrentEnvironment(), folder);
        for (const std::string& keys : c.typed) {
            ASSERT_TRUE(run.WaitFor(kTerminalPrompt)) << run.Screen();
            run.Type(keys);
        }
        const ProgramRun done = run.Finish();
        EXPECT_EQ(done.status, c.status) << done.err;
        EXPECT_NE(done.out.find(c.verdict), std::string::npos) << done.out;
        EXPECT_NE(done.out.find("answered "), std::string::npos) << done.out;
        EXPECT_EQ(done.err, "");
        // Each showing of the pattern says what it overwrote.
        std::size_t showings = 0;
        for (std::size_t at = done.out.find("# Pattern segments"); at != std::string::npos;
             at = done.out.find("# Pattern segments", at + 1)) {
            ++showings;
        }
        EXPECT_EQ(showings, c.typed.size()) << done.out;
        ExpectReadByTools(done, c.provePasses);
    }
}

// Without a terminal, as in CI: the question is skipped with its reason and the run passes
// on what it could check; --answer rehearses a verdict without anyone to ask.
TEST_F(TerminalTest, WithoutATerminalTheQuestionIsSkippedOrAnsweredByTheOption) {
    const struct {
        std::vector<std::string> options;
        int status;
        std::string verdict;
        bool provePasses;
    } cases[] = {
        {{}, 0, "ok 2 - Did every segment light, A to DP? # SKIP no operator to answer\n", true},
        {{"--answer", "yes"}, 0, "ok 2 - Did every segment light, A to DP?\n", true},
        {{"--answer", "no"}, 1, "not ok 2 - Did every segment light, A to DP?\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options[1]);
        std::filesystem::remove(folder / "r.xml");
        const ProgramRun run =
            RunProgram(Arguments(c.options), folder, kTerminalScript, CurrentEnvironment(), folder);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.verdict), std::string::npos) << run.out;
        ExpectReadByTools(run, c.provePasses);
    }
}

// A run that cannot start (a script with faults, with or without expectations on the lines
// that could be read) plans at least one test and bails out: prove counts it as failed,
// never as a run with nothing to test.
TEST_F(TerminalTest, ARunThatCannotStartIsAFailedRunToProve) {
    const struct {
        const char* name;
        std::string script;
        std::string plan;
    } cases[] = {
        {"expectations read",
         "drivers 2\nread 1 test == 01\nwrite 1 bright 01\nread 2 test == 00\n",
         "TAP version 13\n1..2\nBail out! the script has faults"},
        {"none read", "write 1 bright 01\n",
         "TAP version 13\n1..1\nBail out! the script has faults"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run =
            RunProgram(Arguments({}), folder, c.script, CurrentEnvironment(), folder);
        EXPECT_EQ(run.status, cli::kStatusUsage) << run.err;
        EXPECT_TRUE(run.out.starts_with(c.plan)) << run.out;
        ExpectReadByTools(run, false);
        const std::string prove = FileText(folder / "prove.txt");
        EXPECT_NE(prove.find("Result: FAIL"), std::string::npos) << prove;
        EXPECT_EQ(prove.find("NOTESTS"), std::string::npos) << prove;
    }
}

}  // namespace
}  // namespace kld::testing
