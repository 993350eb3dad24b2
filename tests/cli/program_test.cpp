#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/kldctl_fixture.h"
#include "tests/cli/program_fixture.h"
#include "tests/support/program_run.h"

namespace kld::testing {
namespace {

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

// On a computer without any parallel port, the real port is refused with one message,
// the reason and the fix: the fix names what the computer may drive instead. A single
// command says it on stderr, a run in its TAP as well.
TEST_F(ProgramTest, WithoutAParallelPortTheMessageNamesWhatThereIsInstead) {
    if (std::filesystem::exists("/dev/parport0")) {
        GTEST_SKIP() << "this computer has a parallel port";
    }
    const std::string reason =
        "LPT1 378h cannot be used: the system lists no parallel port at 378h";
    EXPECT_EQ(Shell("--port lpt write 1 test 01"), cli::kStatusPortFailed);
    EXPECT_TRUE(stderrText.starts_with("kldctl: " + reason)) << stderrText;
    std::ofstream(folder / "in.txt") << "read 1 test == 00\n";
    EXPECT_EQ(Shell("--port lpt run - <in.txt"), cli::kStatusPortFailed);
    EXPECT_TRUE(stdoutText.starts_with("TAP version 13\n1..1\nBail out! " + reason)) << stdoutText;
    for (const char* way : {"kldctl ports", "--port ftdi", "--port gpio", "--port sim"}) {
        EXPECT_NE(stderrText.find(way), std::string::npos) << way << " in " << stderrText;
        EXPECT_NE(stdoutText.find(way), std::string::npos) << way << " in " << stdoutText;
    }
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

// What a CI job's tools make of each kind of run: prove reads the TAP (a plan always, a
// verdict that matches the status) and the JUnit file is well-formed XML, whatever bytes the
// names and labels in it hold.
TEST_F(ProgramTest, ProveAndAnXmlReaderReadEveryKindOfRun) {
    if (std::system("command -v prove >/dev/null && command -v xmllint >/dev/null") != 0) {
        GTEST_SKIP() << "prove or xmllint is missing (scripts/install-deps installs them)";
    }
    std::ofstream(folder / "pass.kld") << "write 1 test 01\nread 1 test == 01  # test on\n";
    std::ofstream(folder / "fail.kld") << "read 1 test == 01\nread 1 test == 00\n";
    std::ofstream(folder / "bad.kld") << "read 1 test == 01\nwrite 1 digit9 00\n";
    // Labels with the noncharacters U+FFFE and U+FFFF; a script, a capture and a port
    // named with a surrogate, an overlong form and a byte beyond F4.
    std::ofstream(folder / "labels.kld") << "read 1 test == 00  # \xEF\xBF\xBE and \xEF\xBF\xBF\n";
    const std::string notUtf8 = "\xED\xA0\x80\xE0\x80\xAF\xF8\x88\x80";
    std::filesystem::copy_file(folder / "pass.kld", folder / (notUtf8 + ".kld"));
    std::ofstream(folder / "require.kld")
        << "require probe == 2\nread 1 test == 00\nask \"Lit?\"  # skipped # twice\n";
    std::string longScript = "read 1 test == 00\n";
    for (int i = 0; i < 60; ++i) {
        longScript += "write 1 digit0 3F\n";
    }
    std::ofstream(folder / "long.kld") << longScript;
    struct Case {
        std::string arguments;
        int status;
        bool provePasses;
        std::string proveSays;
    };
    const std::vector<Case> cases = {
        {"--port sim --junit r.xml run pass.kld", cli::kStatusDone, true, "Result: PASS"},
        {"--port sim --junit r.xml run fail.kld", cli::kStatusExpectationFailed, false,
         "Failed test:  1"},
        {"--port sim --junit r.xml run bad.kld", cli::kStatusUsage, false,
         "Bailout called.  Further testing stopped:  the script has faults; the first: "
         "bad.kld:2: unknown register"},
        {"--port lpt:/dev/kld-no-such-port --junit r.xml run pass.kld", cli::kStatusPortFailed,
         false, "Bailout called.  Further testing stopped:  the parallel port"},
        {"--port sim --junit r.xml run labels.kld", cli::kStatusDone, true, "Result: PASS"},
        {"--port sim --junit r.xml run '" + notUtf8 + ".kld'", cli::kStatusDone, true,
         "Result: PASS"},
        {"--port sim --capture 'no/" + notUtf8 + "/c.vcd' --junit r.xml run pass.kld",
         cli::kStatusPortFailed, false, "Bailout called.  Further testing stopped:  The capture"},
        {"--port '" + notUtf8 + "' --junit r.xml run pass.kld", cli::kStatusUsage, false,
         "Bailout called.  Further testing stopped:  The port"},
        {"--port sim --junit r.xml run require.kld", cli::kStatusExpectationFailed, false,
         "Failed test:  1"},
        {"--port sim --capture c.vcd --capture-limit 1K --junit r.xml run long.kld",
         cli::kStatusPortFailed, false, "Failed test:  2"},
        {"--port sim --capture c.vcd --junit r.xml run long.kld", cli::kStatusDone, true,
         "Result: PASS"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "r.xml");
        EXPECT_EQ(Shell(c.arguments), c.status) << c.arguments << ": " << stderrText;
        const std::string check =
            "cd '" + folder.string() + "' && prove --exec cat out.txt >prove.txt 2>&1";
        EXPECT_EQ(std::system(check.c_str()) == 0, c.provePasses) << c.arguments;
        const std::string prove = FileText(folder / "prove.txt");
        EXPECT_NE(prove.find(c.proveSays), std::string::npos) << prove;
        EXPECT_EQ(prove.find("No plan found"), std::string::npos) << prove;
        const std::string lint = "xmllint --noout '" + (folder / "r.xml").string() + "'";
        EXPECT_EQ(std::system(lint.c_str()), 0)
            << c.arguments << ": " << FileText(folder / "r.xml");
    }
}

// The manual's examples as printed, on a machine without a parallel port: each command
// from its EXAMPLES section, with the script shown there as board-test.kld.
TEST_F(ProgramTest, TheManualsExamplesRunAsPrinted) {
    std::string manual = FileText(KLD_MANUAL_PATH);
    manual = manual.substr(manual.find(".SH EXAMPLES"));
    manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
    std::vector<std::string> commands;
    std::string script;
    bool inBlock = false;
    std::istringstream lines(manual);
    for (std::string line; std::getline(lines, line);) {
        if (line == ".nf" || line == ".fi") {
            inBlock = line == ".nf";
        } else if (line.starts_with("kldctl ") || line.starts_with(".B kldctl ")) {
            commands.push_back(line.substr(line.find("kldctl ") + 7));
        } else if (inBlock) {
            script += line + "\n";
        }
    }
    std::ofstream(folder / "board-test.kld") << script;
    ASSERT_EQ(commands.size(), 6u) << manual;
    for (const std::string& command : commands) {
        EXPECT_EQ(Shell(command), cli::kStatusDone) << command << ": " << stderrText;
    }
    EXPECT_EQ(stderrText, "");
    EXPECT_NE(FileText(folder / "results.xml").find("<testsuites"), std::string::npos);
    // The two runs of the module are on record, and its yield is the last example's output.
    EXPECT_EQ(stdoutText,
              "board-test.kld: 1 unit, first-pass yield 100.0 % (1), final yield 100.0 % (1)\n");
}

// The README's module test as printed, run as its CI job runs it: on the simulated chain
// the questions are skipped and the rest passes, and a chain wired one module short fails
// the requirement and skips the rest.
TEST_F(ProgramTest, TheReadmesModuleTestRunsAsPrintedInCi) {
    const std::string readme = FileText(KLD_README_PATH);
    const std::size_t script = readme.find("```\n# module-test.kld");
    ASSERT_NE(script, std::string::npos);
    const std::size_t scriptStart = readme.find('\n', script) + 1;
    std::ofstream(folder / "module-test.kld")
        << readme.substr(scriptStart, readme.find("```", scriptStart) - scriptStart);
    const std::size_t ci = readme.find("```sh\n", scriptStart) + 6;
    std::istringstream block(readme.substr(ci, readme.find("```", ci) - ci));
    std::vector<std::string> commands;
    for (std::string line; std::getline(block, line);) {
        // Without the comment, which would take the test's own redirection with it.
        line = line.substr(0, line.find(" #"));
        commands.push_back(line.substr(std::string("kldctl ").size()));
    }
    ASSERT_EQ(commands.size(), 2u);
    // The shell's own redirection comes after the example's, so the TAP is in stdoutText.
    EXPECT_EQ(Shell(commands[0]), cli::kStatusDone) << stderrText;
    EXPECT_EQ(TapNames(stdoutText),
              (std::vector<std::string>{
                  "four modules answer",
                  "Did every segment light, A to DP, on all four modules? # SKIP no operator to "
                  "answer",
                  "Did each digit light in turn, right to left? # SKIP no operator to answer",
                  "driver 4 took its digit", "read 1 digit0 == 00", "module 4 shows its number"}))
        << stdoutText;
    EXPECT_EQ(Shell(commands[1]), cli::kStatusExpectationFailed);
    EXPECT_NE(stdoutText.find("not ok 1 - four modules answer\n"
                              "# line 3: require probe == 4: expected 4, got 3\n"),
              std::string::npos)
        << stdoutText;
    EXPECT_EQ(TapNames(stdoutText).size(), 6u) << stdoutText;
}

// kldctl started in the test's folder with its standard output and error in files, or its
// standard output into `outputPipe` when that is open.
pid_t Start(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
            int outputPipe = -1) {
    std::vector<std::string> words = {KLDCTL_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = Pointers(words);
    std::vector<std::string> variables = WithStateHome(CurrentEnvironment(), folder);
    const std::vector<char*> environment = Pointers(variables);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        std::FILE* out = outputPipe < 0 ? std::freopen("out.txt", "w", stdout) : stdout;
        if (out == nullptr || std::freopen("err.txt", "w", stderr) == nullptr) {
            _exit(127);
        }
        if (outputPipe >= 0) {
            dup2(outputPipe, STDOUT_FILENO);
        }
        execve(KLDCTL_PATH, argv.data(), environment.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or minus the signal that killed it.
int Finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A capture that ends as a finished run's does: LOAD/CS back high (the frame latched) and a
// last time stamp after it.
void ExpectCaptureEndsLatched(const std::string& vcd) {
    ASSERT_NE(vcd.find("$var wire 1 L LOAD_CS $end"), std::string::npos) << vcd.substr(0, 400);
    const std::size_t lastLoad = vcd.find_last_of("01", vcd.rfind("L\n"));
    ASSERT_NE(lastLoad, std::string::npos);
    EXPECT_EQ(vcd[lastLoad], '1') << vcd.substr(vcd.size() - 200);
    const std::size_t lastLine = vcd.rfind('\n', vcd.size() - 2);
    EXPECT_EQ(vcd[lastLine + 1], '#') << vcd.substr(vcd.size() - 200);
    EXPECT_GT(vcd.rfind("#"), vcd.rfind("L\n"));
}

std::string LongScript() {
    std::string script = "read 1 test == 00\n";
    for (int i = 0; i < 2000; ++i) {
        script += "write 1 digit0 3F\n";
    }
    return script + "stream 30\nread 1 digit0 == 3F\n";
}

// A signal ends a run between two frames, as if it had finished: each report and the
// capture complete, and a status of its own.
TEST_F(ProgramTest, EachStopSignalEndsAStreamOrAScriptWithItsReportsAndCaptureComplete) {
    std::ofstream(folder / "long.kld") << LongScript();
    struct Signal {
        int number;
        std::string name;
    };
    for (const Signal& signal :
         {Signal{SIGINT, "SIGINT"}, Signal{SIGTERM, "SIGTERM"}, Signal{SIGHUP, "SIGHUP"}}) {
        for (const std::string pace : {"--fast", "--slow"}) {
            for (const bool script : {false, true}) {
                const std::string what = signal.name + " " + pace + (script ? " run" : " stream");
                std::filesystem::remove(folder / "c.vcd");
                std::filesystem::remove(folder / "out.txt");
                std::vector<std::string> arguments = {"--port", "sim", pace, "--capture", "c.vcd"};
                if (script) {
                    arguments.insert(arguments.end(), {"--junit", "j.xml", "run", "long.kld"});
                } else {
                    arguments.insert(arguments.end(), {"stream", "30"});
                }
                const pid_t child = Start(folder, arguments);
                // Once it has sent frames: a script's first test is out, a stream has begun.
                ASSERT_TRUE(WaitFor([&] {
                    return script ? FileText(folder / "out.txt").find("ok 1") != std::string::npos
                                  : std::filesystem::exists(folder / "c.vcd");
                })) << what;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                kill(child, signal.number);
                EXPECT_EQ(Finish(child), cli::kStatusInterrupted) << what;
                const std::string errors = FileText(folder / "err.txt");
                EXPECT_NE(errors.find("kldctl: interrupted by " + signal.name), std::string::npos)
                    << what << ": " << errors;
                ExpectCaptureEndsLatched(FileText(folder / "c.vcd"));
                if (script) {
                    const std::string tap = FileText(folder / "out.txt");
                    // The two expectations and the capture's test.
                    EXPECT_TRUE(tap.starts_with("TAP version 13\n1..3\nok 1 - read 1 test == 00\n"))
                        << what << ": " << tap;
                    EXPECT_TRUE(std::regex_search(
                        tap, std::regex("\nBail out! line \\d+: [^\n]*: interrupted by " +
                                        signal.name + "\n$")))
                        << what << ": " << tap;
                    const std::string xml = FileText(folder / "j.xml");
                    EXPECT_NE(xml.find("<error type=\"interrupted\""), std::string::npos) << what;
                    EXPECT_TRUE(xml.ends_with("</testsuites>\n")) << what;
                }
            }
        }
    }
}

// "kldctl ... | head -1": the reader quits, kldctl ends as when interrupted, not by SIGPIPE.
TEST_F(ProgramTest, AClosedStandardOutputEndsTheRunWithItsReportsComplete) {
    std::ofstream(folder / "long.kld") << LongScript();
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);  // the child keeps no read end of its own
    const pid_t child = Start(
        folder, {"--port", "sim", "--capture", "c.vcd", "--junit", "j.xml", "run", "long.kld"},
        pipeEnds[1]);
    close(pipeEnds[1]);
    char first[16] = {};
    ASSERT_GT(read(pipeEnds[0], first, sizeof first), 0);
    close(pipeEnds[0]);
    EXPECT_EQ(Finish(child), cli::kStatusInterrupted);
    EXPECT_NE(FileText(folder / "err.txt").find("standard output"), std::string::npos)
        << FileText(folder / "err.txt");
    EXPECT_NE(FileText(folder / "j.xml").find("<error type=\"interrupted\""), std::string::npos);
    ExpectCaptureEndsLatched(FileText(folder / "c.vcd"));
}

// Whether the process waits in a write into a full pipe, as the kernel says.
bool WaitsOnAFullPipe(pid_t pid) {
    return FileText("/proc/" + std::to_string(pid) + "/wchan").find("pipe_write") !=
           std::string::npos;
}

// Whether every signal sent to the process has reached its handler.
bool NoSignalPending(pid_t pid) {
    std::istringstream status(FileText("/proc/" + std::to_string(pid) + "/status"));
    int pendingLists = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
            if (line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) !=
                std::string::npos) {
                return false;
            }
            ++pendingLists;
        }
    }
    return pendingLists == 2;
}

// What is in a pipe until its last writer closes it.
std::string Drain(int readEnd) {
    std::string text;
    char chunk[65536];
    for (ssize_t got = 0; (got = read(readEnd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

std::string ManyTests() {
    std::string script;
    for (int i = 0; i < 20'000; ++i) {
        script += "read 1 test == 00\n";
    }
    return script;
}

// kldctl runs a script of 20,000 tests into a pipe that no one reads until it is full.
class SlowReader : public ProgramTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/proc/self/wchan")) {
            GTEST_SKIP() << "the kernel does not say where a process waits (/proc/PID/wchan)";
        }
        std::ofstream(folder / "many.kld") << ManyTests();
    }
    void TearDown() override { close(readEnd_); }

    pid_t StartIntoAFullPipe() {
        close(readEnd_);
        int pipeEnds[2];
        EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);  // the child keeps no read end of its own
        readEnd_ = pipeEnds[0];
        const pid_t child = Start(
            folder, {"--port", "sim", "--capture", "c.vcd", "--junit", "j.xml", "run", "many.kld"},
            pipeEnds[1]);
        close(pipeEnds[1]);
        EXPECT_TRUE(WaitFor([child] { return WaitsOnAFullPipe(child); }));
        return child;
    }

    int readEnd_ = -1;
};

// A reader slower than the run, as a CI log pipe can be: the signal comes while kldctl waits
// to write a line, and the TAP is read only afterwards. It holds whole lines, and
// "Bail out!" is its last.
TEST_F(SlowReader, BailOutIsTheLastLineOfAStopWhileStandardOutputIsFull) {
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"},
                                       std::pair{SIGHUP, "SIGHUP"}}) {
        const pid_t child = StartIntoAFullPipe();
        kill(child, signal);
        const std::string tap = Drain(readEnd_);
        EXPECT_EQ(Finish(child), cli::kStatusInterrupted) << name;
        ASSERT_TRUE(tap.ends_with('\n')) << name << ": " << tap.substr(tap.size() - 200);
        // The plan: 20,000 reads and the capture's test.
        ASSERT_TRUE(tap.starts_with("TAP version 13\n1..20001\n")) << name;
        std::istringstream lines(tap.substr(std::strlen("TAP version 13\n1..20001\n")));
        std::string line;
        int tests = 0;
        const std::regex kTest(R"(ok (\d+) - read 1 test == 00( \(\d+\))?)");
        for (std::smatch test; std::getline(lines, line) && std::regex_match(line, test, kTest);) {
            EXPECT_EQ(std::stoi(test[1]), ++tests) << name;
        }
        EXPECT_GT(tests, 100) << name;
        EXPECT_TRUE(line.starts_with("Bail out! line ") &&
                    line.ends_with(std::string(": interrupted by ") + name))
            << name << ": " << line;
        EXPECT_FALSE(std::getline(lines, line)) << name << ": after Bail out!: " << line;
    }
}

// A reader that never reads cannot hold kldctl: the first signal waits for it, a second
// ends the run without the rest of its TAP, with its JUnit report and capture complete.
TEST_F(SlowReader, ASecondSignalEndsARunWhoseOutputIsNeverRead) {
    const pid_t child = StartIntoAFullPipe();
    kill(child, SIGTERM);
    ASSERT_TRUE(WaitFor([child] { return NoSignalPending(child) && WaitsOnAFullPipe(child); }));
    kill(child, SIGTERM);
    EXPECT_EQ(Finish(child), cli::kStatusInterrupted);
    EXPECT_NE(FileText(folder / "err.txt").find("kldctl: interrupted by SIGTERM"),
              std::string::npos)
        << FileText(folder / "err.txt");
    const std::string xml = FileText(folder / "j.xml");
    EXPECT_NE(xml.find("<error type=\"interrupted\""), std::string::npos);
    EXPECT_TRUE(xml.ends_with("</testsuites>\n"));
    ExpectCaptureEndsLatched(FileText(folder / "c.vcd"));
}

}  // namespace
}  // namespace kld::testing
