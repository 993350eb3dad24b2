/*
 * Feeds lists of arguments to ParseCommandLine and checks the action, port and capture settings
 * that come back. Other tests hand the parsed result on to AnswerWithoutStarting, with two string
 * streams standing in for the terminal; it gives no status when the bench should start, 0 after
 * help or version, and 2 after a refusal. The tables hold their expectations beside the arguments,
 * so a new case is one more row. One test changes the current folder of the whole process and must
 * put it back for the tests that run after it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings_file/settings_file.h"

namespace kld {
namespace {

// An Error row is judged by errorPart alone; port and capturePath are compared for the other
// actions.
struct ArgumentsCase {
    std::vector<std::string_view> arguments;
    CommandLine::Action action;
    PortMode port;
    std::string capturePath;
    std::string errorPart;  // for Error: a piece of the message naming the culprit
};

TEST(CommandLineParse, ReadsGoodArgumentsAndRefusesBadOnes) {
    using Action = CommandLine::Action;
    // Some rows pin down precedence: --version wins although an unknown option follows it, and -h
    // after --port sim gives Help while the port stays Sim. Others separate near misses: --port
    // with nothing after it lacks a value, whereas --port= has an empty one that is not
    // understood. Port names are case-sensitive, so LPT is refused.
    const std::vector<ArgumentsCase> cases = {
        {{}, Action::Run, PortMode::Auto, "", ""},
        {{"--port", "sim"}, Action::Run, PortMode::Sim, "", ""},
        {{"--port=lpt"}, Action::Run, PortMode::Lpt, "", ""},
        {{"--port", "auto", "--capture", "run.vcd"}, Action::Run, PortMode::Auto, "run.vcd", ""},
        {{"--capture=a b.vcd", "--port", "sim"}, Action::Run, PortMode::Sim, "a b.vcd", ""},
        {{"--help"}, Action::Help, PortMode::Auto, "", ""},
        {{"--port", "sim", "-h"}, Action::Help, PortMode::Sim, "", ""},
        {{"--version", "--bogus"}, Action::Version, PortMode::Auto, "", ""},
        {{"--port"}, Action::Error, PortMode::Auto, "", "--port needs a value"},
        {{"--port", "LPT"}, Action::Error, PortMode::Auto, "", "'LPT' is not understood"},
        {{"--port="}, Action::Error, PortMode::Auto, "", "'' is not understood"},
        {{"--port", "ftdi:"}, Action::Error, PortMode::Auto, "", "'ftdi:' is not understood"},
        {{"--port", "sim", "--port", "lpt"}, Action::Error, PortMode::Sim, "", "more than once"},
        {{"--capture"}, Action::Error, PortMode::Auto, "", "--capture needs"},
        {{"--capture="}, Action::Error, PortMode::Auto, "", "--capture needs"},
        {{"--capture", "a", "--capture", "b"},
         Action::Error,
         PortMode::Auto,
         "a",
         "more than once"},
        {{"--ports", "sim"}, Action::Error, PortMode::Auto, "", "\"--ports\""},
        {{"-platform", "offscreen"}, Action::Error, PortMode::Auto, "", "\"-platform\""},
        {{"sim"}, Action::Error, PortMode::Auto, "", "unexpected argument \"sim\""},
    };
    for (const ArgumentsCase& c : cases) {
        // Rows have no names, so the joined arguments identify the failing one in the test's
        // output.
        std::string shown;
        for (std::string_view argument : c.arguments) {
            shown += std::string(argument) + " ";
        }
        const CommandLine result = ParseCommandLine(c.arguments);
        EXPECT_EQ(result.action, c.action) << shown;
        if (c.action == Action::Error) {
            // Searching for an empty piece succeeds in any text, so an Error row needs a non-empty
            // errorPart to test its message.
            EXPECT_NE(result.error.find(c.errorPart), std::string::npos)
                << shown << "-> " << result.error;
        } else {
            EXPECT_EQ(result.bench.port.choice, c.port) << shown;
            EXPECT_EQ(result.bench.capturePath, c.capturePath) << shown;
        }
    }
}

TEST(CommandLineParse, AdaptersAndTheCaptureLimit) {
    const CommandLine ftdi = ParseCommandLine({"--port", "ftdi:A50285BI"});
    ASSERT_EQ(ftdi.action, CommandLine::Action::Run) << ftdi.error;
    // Must be an ASSERT: the next check reads through the optional, which is undefined when it
    // holds nothing.
    ASSERT_TRUE(ftdi.bench.port.adapter.has_value());
    EXPECT_EQ(ftdi.bench.port.adapter->name, "ftdi:A50285BI");
    EXPECT_FALSE(ParseCommandLine({"--port", "lpt"}).bench.port.adapter.has_value());

    EXPECT_EQ(ParseCommandLine({}).bench.captureLimit, kDefaultCaptureLimit);
    // M counts in units of 2^20, so 256M is 268,435,456 bytes. The limit stands before --capture
    // here, which shows that the order of the two is free.
    EXPECT_EQ(
        ParseCommandLine({"--capture-limit", "256M", "--capture", "c.vcd"}).bench.captureLimit,
        256u << 20);
    // No --capture is given either, so the text checked below also shows that the bad value is
    // reported ahead of the missing capture.
    const CommandLine tiny = ParseCommandLine({"--capture-limit=12"});
    EXPECT_EQ(tiny.action, CommandLine::Action::Error);
    EXPECT_NE(tiny.error.find("--capture-limit needs"), std::string::npos) << tiny.error;
}

// The save at Exit would replace a capture written into the settings file, whether that
// file is there yet or not.
TEST(CommandLineParse, ACaptureIntoTheSettingsFileIsRefused) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kld-command-line-" + std::to_string(::getpid()));
    // The folder sub has to exist for sub/../KLD5312.ini to resolve on disk.
    std::filesystem::create_directories(folder / "sub");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The paths below are relative, so they name the settings file only while this folder is the
    // current one.
    std::filesystem::current_path(folder);
    // On the first pass this link dangles, since its target is not written yet; it must be
    // recognised by where it leads, not by comparing two existing files.
    std::filesystem::create_symlink(kSettingsFileName, "link.vcd");
    // The order matters: false has to come first, because the file written on the second pass is
    // not removed again inside the loop.
    for (const bool there : {false, true}) {
        if (there) {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the parsing starts.
            std::ofstream(kSettingsFileName.data()) << "\"KLD5312 v1.0\"\r\n";
        }
        for (const char* path :
             {"KLD5312.ini", "./KLD5312.ini", "sub/../KLD5312.ini", "link.vcd"}) {
            std::ostringstream out;
            std::ostringstream err;
            const CommandLine refused = ParseCommandLine({"--capture", path});
            EXPECT_EQ(AnswerWithoutStarting(refused, out, err), 2) << path << " " << there;
            EXPECT_NE(err.str().find("names the settings file KLD5312.ini"), std::string::npos)
                << err.str();
        }
    }
    // Another name in the same folder is accepted, so the refusal depends on the file and not on
    // where it lies.
    EXPECT_EQ(ParseCommandLine({"--capture", "run.vcd"}).action, CommandLine::Action::Run);
    // Step out before the folder is deleted, or the process would be left in a current folder that
    // no longer exists.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

struct AnswerCase {
    std::vector<std::string_view> arguments;
    // Empty when the arguments ask for a normal run and the caller should go on to start the
    // bench.
    std::optional<int> status;
    std::string out;       // exactly, or "usage" for the usage text
    std::string errStart;  // how stderr begins
};

TEST(CommandLineAnswer, HelpVersionAndErrorsEndWithTheirStatus) {
    const std::vector<AnswerCase> cases = {
        {{"--port", "sim"}, std::nullopt, "", ""},
        {{"--help"}, 0, "usage", ""},
        {{"--version"}, 0, "kld-testbench 1.0.0\n", ""},
        {{"--port", "serial"}, 2, "", "kld-testbench: The port 'serial' is not understood"},
        {{"--verbose"}, 2, "", "kld-testbench: unknown option \"--verbose\""},
    };
    for (const AnswerCase& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        const std::optional<int> status =
            AnswerWithoutStarting(ParseCommandLine(c.arguments), out, err);
        EXPECT_EQ(status, c.status) << c.errStart;
        EXPECT_EQ(out.str(), c.out == "usage" ? Usage() : c.out);
        EXPECT_TRUE(err.str().starts_with(c.errStart)) << err.str();
        // An empty optional compares unequal to 2, so rows that start the bench skip this check.
        if (c.status == 2) {
            // The usage follows the reason, so the user sees what is accepted.
            EXPECT_TRUE(err.str().ends_with("\n\n" + Usage())) << err.str();
        }
    }
    EXPECT_NE(Usage().find("--port auto|sim|lpt|ADAPTER"), std::string::npos);
    EXPECT_NE(Usage().find("gpio:CHIP:CLK,LOAD,DIN,DOUT"), std::string::npos);
    EXPECT_NE(Usage().find("--capture FILE"), std::string::npos);
}

// The same refusals, with status 2, as kldctl gives: nothing is taken silently.
TEST(CommandLineAnswer, ARepeatedOptionOrALimitWithoutACaptureIsRefused) {
    // Both spellings count as the same option, so --port=sim followed by --port sim is a repeat
    // even though the value agrees. The last row gives the limit before its capture and is
    // accepted, so a missing capture can be judged only after all the arguments have been read.
    const std::vector<AnswerCase> cases = {
        {{"--capture-limit", "1M"}, 2, "", "kld-testbench: --capture-limit limits a capture"},
        {{"--capture-limit=1M", "--port", "sim"},
         2,
         "",
         "kld-testbench: --capture-limit limits a capture, and no --capture FILE is given"},
        {{"--capture", "c.vcd", "--capture-limit", "1M", "--capture-limit", "2M"},
         2,
         "",
         "kld-testbench: --capture-limit is given more than once"},
        {{"--port=sim", "--port", "sim"}, 2, "", "kld-testbench: --port is given more than once"},
        {{"--capture-limit", "1M", "--capture", "c.vcd"}, std::nullopt, "", ""},
    };
    for (const AnswerCase& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(AnswerWithoutStarting(ParseCommandLine(c.arguments), out, err), c.status)
            << c.errStart;
        EXPECT_TRUE(err.str().starts_with(c.errStart)) << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

// What was given comes back escaped and cut, as kldctl shows it: no escape sequence reaches
// the terminal, and a value of any length is quoted by its start.
TEST(CommandLineAnswer, OptionErrorsEscapeAndCutWhatWasGiven) {
    const std::string huge(10'000, 'q');
    // Owns its strings, unlike the tables above, because some arguments are built at run time from
    // huge.
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;  // a piece of the message
    };
    // ESC must come back as the two characters \e and BEL as the four characters \x07. An overlong
    // port gets a different message from a short unknown one, hence the separate rows.
    const std::vector<Case> cases = {
        {{"--\x1B[2J"}, "unknown option \"--\\e[2J\""},
        {{"--" + huge}, "unknown option \"--qqq"},
        {{"--port", "sim", "title\x1B]0;PWNED\x07"},
         "unexpected argument \"title\\e]0;PWNED\\x07\""},
        {{"--port", "sim", huge}, "unexpected argument \"qqq"},
        {{"--port", "usb\x1B[31m"}, "The port 'usb\\e[31m'"},
        {{"--port", huge}, "--port takes a port or an adapter, not \"qqq"},
        {{"--capture", "c.vcd", "--capture-limit", "\x1B[2J"}, "not \"\\e[2J\""},
        {{"--capture", "c.vcd", "--capture-limit", huge}, "not \"qqq"},
    };
    for (const Case& c : cases) {
        // These views point into the strings of the row, which outlive both calls below.
        const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(AnswerWithoutStarting(ParseCommandLine(arguments), out, err), 2) << c.shown;
        // The usage text ends the error output, so dropping its length leaves the reason alone;
        // otherwise the size limit below would count the usage too.
        const std::string message = err.str().substr(0, err.str().size() - Usage().size());
        EXPECT_NE(message.find(c.shown), std::string::npos) << message.substr(0, 300);
        EXPECT_EQ(message.find_first_of("\x1B\x07"), std::string::npos) << c.shown;
        // With 10,000 letters in huge, a message that quoted it uncut would far exceed this bound.
        EXPECT_LT(message.size(), 1000u) << c.shown;
    }
}

}  // namespace
}  // namespace kld
