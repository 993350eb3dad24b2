#include "cli/script.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_core/bench_session.h"
#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

struct ErrorCase {
    std::string script;
    int line;
    std::string what;  // a piece of the message that names the culprit
};

TEST(ScriptCheck, FindsEachKindOfFaultOnItsLine) {
    const std::vector<ErrorCase> cases = {
        {"write 1 digit0 3F\nwrit 1 digit0 3F\n", 2, "unknown command \"writ\""},
        {"write 1 digit8 3F\n", 1, "unknown register \"digit8\""},
        {"write 1 0x100 3F\n", 1, "unknown register \"0x100\""},
        {"\n\nwrite 1 digit0 1FF\n", 3, "the value \"1FF\" is not one or two hex digits"},
        {"write 1 digit0 G0\n", 1, "the value \"G0\""},
        {"write 1 digit0\n", 1, "expected write DRIVER REGISTER VALUE"},
        {"write 2 digit0 3F\n", 1, "driver 2 is beyond the chain of 1 driver"},
        {"drivers 3\nwrite 3 test 01\ndrivers 2\nwrite 3 test 01\n", 4,
         "driver 3 is beyond the chain of 2 drivers"},
        {"write 0 test 01\n", 1, "the driver \"0\" is not a number from 1 to 16 or \"all\""},
        {"drivers 17\n", 1, "the chain length \"17\" is out of range: 1 to 16"},
        {"read all digit0\n", 1, "read takes one driver, not \"all\""},
        {"read 1 digit0 = 3F\n", 1, "expected read DRIVER REGISTER == VALUE"},
        {"read 1 digit0 == 3F 4\n", 1, "read takes DRIVER REGISTER"},
        {"stream 0\n", 1, "stream takes a number of seconds above 0"},
        {"stream 1e3\n", 1, "not \"1e3\""},
        {"stream 3601\n", 1, "up to 3600"},
        {"sleep -5\n", 1, "sleep takes a whole number of milliseconds"},
        {"show now\n", 1, "expected show"},
        {"display 1 == 12345678\n", 1, "must be in double quotes"},
        {"display 1 == \"12345678\n", 1, "no closing \""},
        {"display all == \"8\"\n", 1, "display takes one driver"},
        {"write \"1\" digit0 3F\n", 1, "unexpected quoted text \"1\""},
    };
    for (const ErrorCase& c : cases) {
        const cli::Script script = cli::ParseScript(c.script, 1);
        ASSERT_EQ(script.errors.size(), 1u) << c.script;
        EXPECT_EQ(script.errors[0].line, c.line) << c.script;
        EXPECT_NE(script.errors[0].what.find(c.what), std::string::npos)
            << c.script << "-> " << script.errors[0].what;
    }
}

TEST(ScriptCheck, ReadsEveryFormOfTheLanguage) {
    const cli::Script script = cli::ParseScript(
        "  drivers 3   # three\r\n"
        "write all shutdown 01\n"
        "write 2 0X0a 0xfF\n"
        "read\t3 scan-limit  ==  07\n"
        "read 1 noop\n"
        "stream 0.5\n"
        "sleep 100\n"
        "show\n"
        "display 2 == \" 8.{41}#-EHLP\"  # a comment \"quoted\"\n",
        1);
    ASSERT_TRUE(script.errors.empty()) << script.errors[0].what;
    ASSERT_EQ(script.commands.size(), 9u);
    const auto& c = script.commands;
    EXPECT_EQ(c[0].drivers, 3);
    EXPECT_EQ(c[1].driver, kAllDrivers);
    EXPECT_EQ(c[1].address, 0x0C);
    EXPECT_EQ(c[2].address, 0x0A);
    EXPECT_EQ(c[2].value, 0xFF);
    EXPECT_EQ(c[2].text, "write 2 0X0a 0xfF");
    EXPECT_TRUE(c[3].expects);
    EXPECT_EQ(c[3].address, 0x0B);
    EXPECT_EQ(c[3].value, 0x07);
    EXPECT_EQ(c[3].line, 4);
    EXPECT_EQ(c[3].text, "read 3 scan-limit == 07");
    EXPECT_FALSE(c[4].expects);
    EXPECT_EQ(c[5].duration, std::chrono::milliseconds(500));
    EXPECT_EQ(c[6].duration, std::chrono::milliseconds(100));
    EXPECT_EQ(c[7].kind, cli::Command::Kind::Show);
    EXPECT_EQ(c[8].displayText, " 8.{41}#-EHLP");
    EXPECT_EQ(c[8].text, "display 2 == \" 8.{41}#-EHLP\"");
    EXPECT_EQ(script.ExpectationCount(), 2);
}

// Faults anywhere in the script stop it before its first frame, and each is named.
struct CommandLineCase {
    std::vector<std::string_view> words;
    std::string error;
};

// The lists of commands in these messages are written from the table of commands: each must
// name every command its place takes, and nothing else.
TEST(ScriptCheck, AMissingOrUnknownCommandIsToldTheCommandsOfItsPlace) {
    const cli::Script script = cli::ParseScript("erase 1\n", 1);
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].what,
              "unknown command \"erase\"; the commands are drivers, write, read, stream, sleep, "
              "show, display, probe, identify, pattern, ask and require");
    const std::vector<CommandLineCase> cases = {
        {{}, "no command given: write, read, stream, probe, identify, pattern or run"},
        {{"sleep", "5"},
         "unknown command \"sleep\"; the commands are write, read, stream, probe, identify, "
         "pattern, run and ports"},
    };
    for (const CommandLineCase& c : cases) {
        std::string error;
        EXPECT_FALSE(cli::ParseCommandLineCommand(c.words, 1, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(KldctlTest, AScriptWithFaultsSendsNothingAndNamesEveryFaultyLine) {
    std::ofstream(InFolder("board.kld")) << "drivers 2\n"
                                            "write all shutdown 01\n"
                                            "read 2 digit0 == 3F\n"
                                            "write 3 digit0 3F\n"
                                            "write 1 bright 3F\n";
    EXPECT_EQ(Kldctl({"--port", "lpt", "run", InFolder("board.kld")}), cli::kStatusUsage);
    EXPECT_EQ(err.str(), "kldctl: " + InFolder("board.kld") +
                             ":4: driver 3 is beyond the chain of 2 drivers (set the length "
                             "with \"drivers N\" or --drivers)\nkldctl: " +
                             InFolder("board.kld") +
                             ":5: unknown register \"bright\": use noop, digit0 to digit7, "
                             "decode, intensity, scan-limit, shutdown, test, or an address as "
                             "one or two hex digits\n");
    EXPECT_EQ(out.str(), "TAP version 13\n1..1\nBail out! the script has faults; the first: " +
                             InFolder("board.kld") +
                             ":4: driver 3 is beyond the chain of 2 "
                             "drivers (set the length with \"drivers N\" or --drivers)\n");
    EXPECT_TRUE(port.Events().empty());
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

TEST_F(KldctlTest, UsageErrorsEndWithStatusTwoAndSendNothing) {
    const std::vector<UsageCase> cases = {
        {{}, "kldctl: no command given"},
        {{"--port", "lpt"}, "kldctl: no command given"},
        {{"--port", "usb", "read", "1", "test"}, "The port 'usb' is not understood"},
        {{"--lpt", "3", "read", "1", "test"}, "--lpt takes 1 (378h) or 2 (278h), not \"3\""},
        {{"--drivers", "0", "read", "1", "test"}, "--drivers takes a number from 1 to 16"},
        {{"--drivers"}, "--drivers needs a value"},
        {{"--slow=yes", "read", "1", "test"}, "--slow takes no value"},
        {{"--verbose", "read", "1", "test"}, "unknown option \"--verbose\""},
        {{"erase", "1"}, "unknown command \"erase\""},
        {{"show"}, "unknown command \"show\""},
        {{"read", "1"}, "read takes DRIVER REGISTER"},
        {{"read", "1", "test", "==", "01"}, "an expectation (==) belongs in a script"},
        {{"read", "2", "test"}, "driver 2 is beyond the chain of 1 driver"},
        {{"write", "1", "test", "100"}, "the value \"100\" is not one or two hex digits"},
        {{"run"}, "run takes one SCRIPT"},
        {{"run", "a.kld", "b.kld"}, "run takes one SCRIPT"},
        {{"run", "missing.kld"}, "the script missing.kld cannot be read: No such file"},
        {{"--junit", "r.xml", "read", "1", "test"}, "--junit reports the expectations of a script"},
        // Nothing is taken silently: neither the last of a repeated option, nor a limit
        // for a capture that is not made.
        {{"--port", "sim", "--port", "lpt", "read", "1", "test"}, "--port is given more than once"},
        {{"--drivers", "2", "--drivers=3", "read", "1", "test"},
         "--drivers is given more than once"},
        {{"--slow", "--fast", "read", "1", "test"}, "--slow or --fast is given more than once"},
        {{"--capture", "a.vcd", "--capture=b.vcd", "read", "1", "test"},
         "--capture is given more than once"},
        {{"--capture-limit", "1M", "read", "1", "test"},
         "--capture-limit limits a capture, and no --capture FILE is given"},
    };
    for (const UsageCase& c : cases) {
        // Each case on the real port, unless it names a port of its own.
        std::vector<std::string> arguments;
        if (c.arguments.empty() || c.arguments[0] != "--port") {
            arguments = {"--port", "lpt"};
        }
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Kldctl(arguments), cli::kStatusUsage) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // A run that cannot start still gives TAP a plan and the reason.
        const bool isRun =
            std::find(c.arguments.begin(), c.arguments.end(), "run") != c.arguments.end();
        if (isRun) {
            EXPECT_TRUE(out.str().starts_with("TAP version 13\n1..1\nBail out! ")) << out.str();
            EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
        } else {
            EXPECT_EQ(out.str(), "");
        }
    }
    EXPECT_TRUE(port.Events().empty());
    EXPECT_TRUE(ports.probed.empty());
}

TEST_F(KldctlTest, HelpAndVersionGoToStandardOutput) {
    EXPECT_EQ(Kldctl({"--help"}), cli::kStatusDone);
    EXPECT_NE(out.str().find("Usage: kldctl [OPTIONS] write DRIVER REGISTER VALUE"),
              std::string::npos);
    EXPECT_EQ(Kldctl({"--port", "sim", "--version", "read"}), cli::kStatusDone);
    EXPECT_EQ(out.str(), std::string("kldctl ") + KLD_VERSION + "\n");
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kld::testing
