/*
 * Checks which scripts and output files kldctl accepts and how it words a refusal. The fixture
 * tests go through Kldctl(), which empties out and err before each run, so checks on them must
 * come before the next call. It does not empty the recorder behind port, so one look at
 * port.Events() covers the runs made so far in that test. The ScriptText tests need neither folder
 * nor port: they hand text to cli::ParseScript and look at the commands and errors it returns.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/script.h"
#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test a script and a settings file, plus second names for both, so that a clash can be
// reached by a path that differs as text.
class OutputClashTest : public KldctlTest {
protected:
    void SetUp() override {
        // Each temporary stream closes at the end of its statement, so the content is on disk
        // before the links are made and kldctl reads it. The script must exist before the hard
        // link, which cannot be made to a missing file.
        std::ofstream(folder / "board.kld") << kScript;
        std::ofstream(SettingsFile()) << kSettings;
        fs::create_symlink(folder / "board.kld", folder / "link-to-board.kld");
        // A hard link has no target to resolve: it is a second directory entry of the same file,
        // so comparing resolved paths would not find this clash.
        fs::create_hard_link(folder / "board.kld", folder / "hard-board.kld");
        fs::create_symlink(SettingsFile(), folder / "link-to-settings");
    }
    static constexpr const char* kScript = "write 1 test 01\nread 1 test == 01\n";
    static constexpr const char* kSettings = "not really settings\n";
};

// An output that would overwrite the script or the settings file, or another output, is
// refused before anything is opened for writing or sent, whatever name leads to it.
TEST_F(OutputClashTest, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnything) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::string board = InFolder("board.kld");
    const std::vector<Case> cases = {
        {{"--capture", board}, "--capture names the same file as the script"},
        {{"--junit", board}, "--junit names the same file as the script"},
        {{"--capture", InFolder("link-to-board.kld")},
         "--capture names the same file as the script"},
        {{"--junit", InFolder("hard-board.kld")}, "--junit names the same file as the script"},
        {{"--junit", folder.string() + "/./board.kld"},
         "--junit names the same file as the script"},
        {{"--capture", SettingsFile().string()}, "--capture names the same file as the settings"},
        {{"--junit", InFolder("link-to-settings")}, "--junit names the same file as the settings"},
        {{"--capture", InFolder("out"), "--junit", InFolder("out")},
         "--junit names the same file as --capture"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--port", "lpt"};
        // The options go before the command, and the script stays the last argument.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"run", board});
        EXPECT_EQ(Kldctl(arguments), cli::kStatusUsage) << c.message;
        EXPECT_NE(err.str().find("kldctl: " + c.message), std::string::npos) << err.str();
        // The plan is 1..1 because kScript holds one expectation, its read; the write is no test.
        EXPECT_TRUE(out.str().starts_with("TAP version 13\n1..1\nBail out! " + c.message))
            << out.str();
        // Reading both inputs back shows that refusing the output came before any truncation,
        // since opening a file for writing would already have emptied it.
        EXPECT_EQ(ReadFile(folder / "board.kld"), kScript);
        EXPECT_EQ(ReadFile(SettingsFile()), kSettings);
        // The JUnit report that is no input says why; no capture is made.
        EXPECT_EQ(ReadFile(folder / "out").find("$version"), std::string::npos);
    }
    // Checked once after the loop, because neither record is emptied between runs: a single probe
    // or frame in any case would show here.
    EXPECT_TRUE(ports.probed.empty());
    EXPECT_TRUE(port.Events().empty());
}

TEST_F(OutputClashTest, DistinctFilesAndStandardInputRunAsAlways) {
    EXPECT_EQ(Kldctl({"--port", "lpt", "--capture", InFolder("c.vcd"), "--junit", InFolder("j.xml"),
                      "run", InFolder("board.kld")}),
              cli::kStatusDone)
        << err.str();
    // The capture path is the same as in the run above, so a file already there is no clash in
    // itself, and "-" names no file that an output could overwrite.
    EXPECT_EQ(Kldctl({"--port", "lpt", "--capture", InFolder("c.vcd"), "run", "-"}, kScript),
              cli::kStatusDone)
        << err.str();
}

// Line ends of every system, and the byte-order mark some editors write first.
TEST(ScriptText, ReadsEveryLineEndAndSkipsAByteOrderMark) {
    struct Case {
        std::string what;
        std::string text;
    };
    // Each text holds three commands, drivers, write and read, with an empty third line that must
    // still be counted. The mark is a literal of its own because the "d" of "drivers" is a hex
    // digit and would otherwise join the \xBF escape.
    const std::vector<Case> cases = {
        {"LF", "drivers 2\nwrite 2 test 01\n\nread 2 test == 01"},
        {"CR LF", "drivers 2\r\nwrite 2 test 01\r\n\r\nread 2 test == 01\r\n"},
        {"CR only", "drivers 2\rwrite 2 test 01\r\rread 2 test == 01\r"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "drivers 2\nwrite 2 test 01\n\nread 2 test == 01\n"},
        {"mark and CR only",
         "\xEF\xBB\xBF"
         "drivers 2\rwrite 2 test 01\r\rread 2 test == 01"},
    };
    for (const Case& c : cases) {
        const cli::Script script = cli::ParseScript(c.text, 1);
        // These are ASSERTs because the lines below index into commands. The message is built only
        // on failure, when errors[0] exists.
        ASSERT_TRUE(script.errors.empty()) << c.what << ": " << script.errors[0].what;
        ASSERT_EQ(script.commands.size(), 3u) << c.what;
        EXPECT_EQ(script.commands[0].drivers, 2) << c.what;
        EXPECT_EQ(script.commands[2].line, 4) << c.what;
        EXPECT_EQ(script.commands[2].testName, "read 2 test == 01") << c.what;
    }
    // A mark anywhere else is no blank.
    EXPECT_EQ(cli::ParseScript("write 1 test 01\n\xEF\xBB\xBF"
                               "write 1 test 00\n",
                               1)
                  .errors.size(),
              1u);
}

TEST(ScriptText, ALineBeyondTheLimitIsAFaultThatQuotesNothingOfIt) {
    // One byte over the limit, the shortest line that is refused. The line end does not count, as
    // the line of exactly kMostLineBytes below shows.
    const std::string longWord(cli::kMostLineBytes + 1, 'x');
    const cli::Script script = cli::ParseScript("write 1 test 01\n" + longWord + "\n", 1);
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].line, 2);
    EXPECT_EQ(script.errors[0].what, "the line is longer than 1000 bytes");
    // At the limit it is a line like any other: here one unknown word, quoted cut.
    const cli::Script atLimit = cli::ParseScript(std::string(cli::kMostLineBytes, 'y') + "\n", 1);
    ASSERT_EQ(atLimit.errors.size(), 1u);
    EXPECT_NE(atLimit.errors[0].what.find("unknown command \"yyy"), std::string::npos);
    // The quote starts with the word but must hold fewer than 100 of its letters in a row.
    EXPECT_EQ(atLimit.errors[0].what.find(std::string(100, 'y')), std::string::npos)
        << atLimit.errors[0].what;
}

TEST_F(KldctlTest, AScriptBeyondTheLimitIsRefusedAndNothingIsSent) {
    std::string script;
    // Each line is 18 bytes. With the limit of 1 MiB (1,048,576 bytes), 58,254 lines make
    // 1,048,572 bytes and still fit, so the loop adds one more and stops at 1,048,590.
    while (script.size() <= cli::kMostScriptBytes) {
        script += "write 1 digit0 3F\n";
    }
    EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, script), cli::kStatusUsage);
    EXPECT_EQ(err.str(),
              "kldctl: the script on standard input is longer than 1 MiB, the most kldctl reads; "
              "split it into smaller scripts.\n");
    EXPECT_TRUE(port.Events().empty());
    // One line less is a script like any other.
    script.resize(script.rfind('\n', cli::kMostScriptBytes - 1) + 1);
    // The cut falls just after the last line end within the limit, which leaves 58,254 whole lines
    // and no half command at the end.
    EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, script), cli::kStatusDone) << err.str();
}

// A file of which no line is a command (a password file, notes) is no script: one fault
// names its first faulty word, and nothing else of it reaches a message or a report.
TEST_F(KldctlTest, AFileThatIsNoScriptIsQuotedByItsFirstFaultyWordOnly) {
    std::string notes;
    for (int line = 1; line <= 30; ++line) {
        notes += "user" + std::to_string(line) + ":$6$s3cr3t" + std::to_string(line) +
                 ":19000:0:99999:7:::\n";
    }
    std::ofstream(folder / "notes") << notes;
    const std::string junit = InFolder("r.xml");
    EXPECT_EQ(Kldctl({"--port", "sim", "-j", junit, "run", InFolder("notes")}), cli::kStatusUsage);
    const std::string fault =
        InFolder("notes") +
        ":1: unknown command \"user1:$6$s3cr3t1:19000:0:99999:7:::\"; the "
        "commands are drivers, write, read, stream, sleep, show, display, "
        "probe, identify, pattern, ask and require; no line of the file is a command: it is not a "
        "kldctl script";
    EXPECT_EQ(err.str(), "kldctl: " + fault + "\n");
    // The first line's word is expected in the message, so the search is for the second's; "user2"
    // also matches user20 to user29.
    for (const std::string& text : {err.str(), out.str(), ReadFile(junit)}) {
        EXPECT_EQ(text.find("s3cr3t2"), std::string::npos) << text;
        EXPECT_EQ(text.find("user2"), std::string::npos) << text;
    }
    // ReadFile gives an empty string for a missing file, which would pass the searches above; this
    // shows that the report was written.
    EXPECT_NE(ReadFile(junit).find("not a kldctl script"), std::string::npos);
    // One line that is a command makes it a script whose faults are each named.
    std::ofstream(folder / "notes") << "write 1 test 01\n" + notes;
    EXPECT_EQ(Kldctl({"--port", "sim", "run", InFolder("notes")}), cli::kStatusUsage);
    EXPECT_NE(err.str().find("notes:3: unknown command \"user2:"), std::string::npos) << err.str();
}

TEST_F(KldctlTest, OnlyAFileOrAPipeCanBeAScript) {
    struct Case {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases = {
        {folder.string(), "is a folder; name the script file in it"},
    };
    // Not every system has this device. Reading it never reaches an end, so it has to be refused
    // by its kind and not by its content.
    if (fs::exists("/dev/zero")) {
        cases.push_back({"/dev/zero", "is not a file (a device or a socket); name a script file"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Kldctl({"--port", "lpt", "run", c.path}), cli::kStatusUsage) << c.path;
        EXPECT_EQ(err.str(), "kldctl: the script " + c.path + " " + c.message +
                                 ", or - for standard input.\n");
    }
    EXPECT_TRUE(port.Events().empty());
}

// No text from outside reaches the terminal or a TAP line raw or whole.
TEST_F(KldctlTest, OutsideTextsAreEscapedAndCutInMessages) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string shown;  // a piece of the message
        // Only the last row sets another status: its script is valid, and the run fails on
        // creating the capture file.
        int status = cli::kStatusUsage;
    };
    const std::string huge(100'000, 'q');
    // Short enough to pass the line limit (911 bytes with the rest of its line), so it is refused
    // as a register name, while huge is refused as a line.
    const std::string longWord(900, 'q');
    // Expected pieces show ESC as \e, CR as \r and other control bytes as \x and two hex digits.
    // The byte 9B stands in a literal of its own, since the "1" after it would be read as part of
    // the escape.
    const std::vector<Case> cases = {
        {{"run", "-"}, "bogus\x1B]0;PWNED\x07\x1B[31mRED\n", "\"bogus\\e]0;PWNED\\x07\\e[31mRED\""},
        {{"run", "-"}, "write 1 " + longWord + " 00\n", "unknown register \"qqq"},
        {{"run", "-"}, "write 1 " + huge + " 00\n", "<stdin>:1: the line is longer than"},
        {{"--port", huge, "read", "1", "test"}, "", "--port takes a port or an adapter, not \"qqq"},
        {{"--port", "usb\x1B[31m", "read", "1", "test"}, "", "The port 'usb\\e[31m'"},
        {{"--" + huge, "read", "1", "test"}, "", "unknown option \"--qqq"},
        {{"--lpt", "\x1B[2J", "read", "1", "test"}, "", "not \"\\e[2J\""},
        {{"run", InFolder("no\x1B[31mfile")}, "", "no\\e[31mfile cannot be read"},
        {{"write", "1", "test",
          "\x9B"
          "1"},
         "",
         "\"\\x9B1\""},
        // In TAP's "Bail out!" as well.
        {{"--port", "usb\x1B[31m", "run", "-"}, "", "The port 'usb\\e[31m'"},
        {{"--port", "sim", "-c", "/kld-no-such-folder/\r\x1B[2J", "run", "-"},
         "read 1 test == 00\n",
         "/kld-no-such-folder/\\r\\e[2J cannot be created",
         cli::kStatusPortFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kldctl(c.arguments, c.input), c.status);
        const std::string both = err.str() + out.str();
        EXPECT_NE(err.str().find(c.shown), std::string::npos) << err.str().substr(0, 300);
        // A run also reports on standard output as TAP, so the escaped text must appear there too;
        // the other commands are checked on err alone.
        if (std::find(c.arguments.begin(), c.arguments.end(), "run") != c.arguments.end()) {
            EXPECT_NE(out.str().find(c.shown), std::string::npos) << out.str().substr(0, 300);
        }
        for (const char control : {'\x1B', '\x07', '\r'}) {
            EXPECT_EQ(both.find(control), std::string::npos) << both.substr(0, 300);
        }
        // An input of 100,000 letters repeated whole would break this bound, so it proves the cut
        // for both streams.
        EXPECT_LT(err.str().size(), 3000u);
        EXPECT_LT(out.str().size(), 3000u);
    }
}

}  // namespace
}  // namespace kld::testing
