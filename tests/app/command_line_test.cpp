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

struct ArgumentsCase {
    std::vector<std::string_view> arguments;
    CommandLine::Action action;
    PortChoice port;
    std::string capturePath;
    std::string errorPart;  // for Error: a piece of the message naming the culprit
};

TEST(CommandLineParse, ReadsGoodArgumentsAndRefusesBadOnes) {
    using Action = CommandLine::Action;
    const std::vector<ArgumentsCase> cases = {
        {{}, Action::Run, PortChoice::Auto, "", ""},
        {{"--port", "sim"}, Action::Run, PortChoice::Sim, "", ""},
        {{"--port=lpt"}, Action::Run, PortChoice::Lpt, "", ""},
        {{"--port", "auto", "--capture", "run.vcd"}, Action::Run, PortChoice::Auto, "run.vcd", ""},
        {{"--capture=a b.vcd", "--port", "sim"}, Action::Run, PortChoice::Sim, "a b.vcd", ""},
        {{"--help"}, Action::Help, PortChoice::Auto, "", ""},
        {{"--port", "sim", "-h"}, Action::Help, PortChoice::Sim, "", ""},
        {{"--version", "--bogus"}, Action::Version, PortChoice::Auto, "", ""},
        {{"--port"}, Action::Error, PortChoice::Auto, "", "--port needs a value"},
        {{"--port", "LPT"}, Action::Error, PortChoice::Auto, "", "'LPT' is not understood"},
        {{"--port="}, Action::Error, PortChoice::Auto, "", "'' is not understood"},
        {{"--port", "ftdi:"}, Action::Error, PortChoice::Auto, "", "'ftdi:' is not understood"},
        {{"--port", "sim", "--port", "lpt"}, Action::Error, PortChoice::Sim, "", "more than once"},
        {{"--capture"}, Action::Error, PortChoice::Auto, "", "--capture needs"},
        {{"--capture="}, Action::Error, PortChoice::Auto, "", "--capture needs"},
        {{"--capture", "a", "--capture", "b"},
         Action::Error,
         PortChoice::Auto,
         "a",
         "more than once"},
        {{"--ports", "sim"}, Action::Error, PortChoice::Auto, "", "\"--ports\""},
        {{"-platform", "offscreen"}, Action::Error, PortChoice::Auto, "", "\"-platform\""},
        {{"sim"}, Action::Error, PortChoice::Auto, "", "unexpected argument \"sim\""},
    };
    for (const ArgumentsCase& c : cases) {
        std::string shown;
        for (std::string_view argument : c.arguments) {
            shown += std::string(argument) + " ";
        }
        const CommandLine result = ParseCommandLine(c.arguments);
        EXPECT_EQ(result.action, c.action) << shown;
        if (c.action == Action::Error) {
            EXPECT_NE(result.error.find(c.errorPart), std::string::npos)
                << shown << "-> " << result.error;
        } else {
            EXPECT_EQ(result.port, c.port) << shown;
            EXPECT_EQ(result.capturePath, c.capturePath) << shown;
        }
    }
}

TEST(CommandLineParse, AdaptersAndTheCaptureLimit) {
    const CommandLine ftdi = ParseCommandLine({"--port", "ftdi:A50285BI"});
    ASSERT_EQ(ftdi.action, CommandLine::Action::Run) << ftdi.error;
    ASSERT_TRUE(ftdi.adapter.has_value());
    EXPECT_EQ(ftdi.adapter->kind, PortSpec::Kind::Ftdi);
    EXPECT_EQ(ftdi.adapter->ftdi.serial, "A50285BI");
    EXPECT_FALSE(ParseCommandLine({"--port", "lpt"}).adapter.has_value());

    EXPECT_EQ(ParseCommandLine({}).captureLimit, kDefaultCaptureLimit);
    EXPECT_EQ(ParseCommandLine({"--capture-limit", "256M"}).captureLimit, 256u << 20);
    const CommandLine tiny = ParseCommandLine({"--capture-limit=12"});
    EXPECT_EQ(tiny.action, CommandLine::Action::Error);
    EXPECT_NE(tiny.error.find("--capture-limit needs"), std::string::npos) << tiny.error;
}

// The save at Exit would replace a capture written into the settings file.
TEST(CommandLineParse, ACaptureIntoTheSettingsFileIsRefused) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kld-command-line-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::ofstream(kSettingsFileName.data()) << "\"KLD5312 v1.0\"\r\n";
    std::filesystem::create_symlink(kSettingsFileName, "link.vcd");
    for (const char* path : {"KLD5312.ini", "./KLD5312.ini", "link.vcd"}) {
        std::ostringstream out;
        std::ostringstream err;
        const CommandLine refused = ParseCommandLine({"--capture", path});
        EXPECT_EQ(AnswerWithoutStarting(refused, out, err), 2) << path;
        EXPECT_NE(err.str().find("names the settings file KLD5312.ini"), std::string::npos)
            << err.str();
    }
    EXPECT_EQ(ParseCommandLine({"--capture", "run.vcd"}).action, CommandLine::Action::Run);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

struct AnswerCase {
    std::vector<std::string_view> arguments;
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
        if (c.status == 2) {
            // The usage follows the reason, so the user sees what is accepted.
            EXPECT_TRUE(err.str().ends_with("\n\n" + Usage())) << err.str();
        }
    }
    EXPECT_NE(Usage().find("--port auto|sim|lpt|ADAPTER"), std::string::npos);
    EXPECT_NE(Usage().find("gpio:CHIP:CLK,LOAD,DIN,DOUT"), std::string::npos);
    EXPECT_NE(Usage().find("--capture FILE"), std::string::npos);
}

}  // namespace
}  // namespace kld
