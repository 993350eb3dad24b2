/*
 * Runs kldctl inside the test process through the fixture and judges it by its exit status, the
 * text on its two output streams and the port accesses recorded. A plain command line first sets
 * the expected traffic, and other spellings of it must reproduce that traffic access for access.
 * Refused command lines must fail with the usage status and leave the port untouched. The port
 * listing is fed from a made-up scan, so its layout does not depend on the machine that runs the
 * tests.
 */
#include <string>
#include <vector>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

// Every spelling of one write sends the same frames: short and long options, before or after
// the command, values with and without "0x" and a leading zero.
TEST_F(KldctlTest, OptionsAnywhereInAnySpellingSendTheSameFrames) {
    // The simulated chain gets the same length that the command lines below give with --drivers.
    chain.SetDrivers(3);
    ASSERT_EQ(Kldctl({"--port", "lpt", "--drivers", "3", "write", "2", "0x0A", "0x05"}),
              cli::kStatusDone)
        << err.str();
    // Has to be a copy taken here, since the loop clears the recorder before each spelling.
    const std::vector<PortEvent> expected = port.Events();
    // In each row the register is 0x0A, by number or as intensity, and the value is 0x05. Rows
    // differ in where the options stand and in how a value is attached: a separate word, joined to
    // the short option, or after "=".
    const std::vector<std::vector<std::string>> spellings = {
        {"-p", "lpt", "-d", "3", "write", "2", "0A", "05"},
        {"-plpt", "-d3", "write", "2", "a", "5"},
        {"--port=lpt", "--drivers=3", "write", "2", "0xa", "0x5"},
        {"write", "2", "intensity", "5", "--port", "lpt", "--drivers", "3"},
        {"write", "-d", "3", "2", "-p", "lpt", "intensity", "0X05"},
        {"-p", "lpt", "--", "write", "2", "intensity", "05", "-d"},  // "-d" no option after --
    };
    for (const std::vector<std::string>& arguments : spellings) {
        // Without this the recording would still hold the frames of the spelling before, and the
        // comparison would fail from the second row on.
        port.Clear();
        const int status = Kldctl(arguments);
        // The "--" makes the final "-d" a fourth word after write, where only three are allowed,
        // so the row checks the refusal and skips the frame comparison.
        if (arguments.back() == "-d") {
            // Taken as a word of the command, which a write does not have.
            EXPECT_EQ(status, cli::kStatusUsage) << err.str();
            EXPECT_NE(err.str().find("expected write DRIVER REGISTER VALUE"), std::string::npos);
            continue;
        }
        EXPECT_EQ(status, cli::kStatusDone) << arguments[0] << ": " << err.str();
        EXPECT_EQ(port.Events(), expected) << arguments[0];
    }
}

// Both -V and -h end with success and print to standard output. The -h stands after a complete
// read command, which shows that asking for help wins over running the command.
TEST_F(KldctlTest, ShortOptionsForTheManualsCommonOptions) {
    EXPECT_EQ(Kldctl({"-V"}), cli::kStatusDone);
    EXPECT_EQ(out.str(), std::string("kldctl ") + KLD_VERSION + "\n");
    EXPECT_EQ(Kldctl({"read", "1", "test", "-h"}), cli::kStatusDone);
    EXPECT_NE(out.str().find("Usage: kldctl"), std::string::npos);
    const std::string report = InFolder("r.xml");
    const std::string capture = InFolder("c.vcd");
    // The second argument is the script that "-" reads from standard input. All the short options
    // are given in one run, and the two files that appear show that -j and -c took effect.
    EXPECT_EQ(Kldctl({"run", "-", "-p", "sim", "-j", report, "-c", capture, "-l", "2"},
                     "read 1 test == 00\n"),
              cli::kStatusDone)
        << err.str();
    EXPECT_TRUE(std::filesystem::exists(report));
    EXPECT_TRUE(std::filesystem::exists(capture));
}

// Each refusal starts with the program's name and names what it refuses, wherever the
// option stood.
TEST_F(KldctlTest, OptionFaultsAfterTheCommandAreNamedAsBeforeIt) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each message is compared as a prefix, so a row may stop before the end of the full text.
    // Several rows sit just outside a limit: 17 drivers where 16 is the most, and "0x" and "0x123"
    // with no digit and three digits where one or two are allowed. The last row mixes -p and
    // --port to show that both count as the same option.
    const std::vector<Case> cases = {
        {{"read", "1", "test", "--lpt", "3"},
         "kldctl: --lpt takes 1 (378h) or 2 (278h), not \"3\""},
        {{"read", "1", "test", "-x"}, "kldctl: unknown option \"-x\""},
        {{"read", "1", "test", "-d"}, "kldctl: --drivers needs a value"},
        {{"read", "1", "test", "-V=1"}, "kldctl: --version takes no value"},
        {{"read", "1", "test", "--fast=1"}, "kldctl: --fast takes no value"},
        {{"read", "1", "test", "-d", "17"}, "kldctl: --drivers takes a number from 1 to 16"},
        {{"write", "1", "test", "0x"}, "kldctl: the value \"0x\" is not one or two hex digits"},
        {{"write", "1", "test", "0x123"}, "kldctl: the value \"0x123\""},
        {{"write", "1", "x1", "00"}, "kldctl: unknown register \"x1\""},
        {{"read", "1", "test", "-p", "ftdi:serial=X,chanel=B"},
         "kldctl: The port 'ftdi:serial=X,chanel=B' is not understood: unknown key 'chanel'"},
        {{"read", "1", "test", "-p", "sim", "--port=lpt"},
         "kldctl: --port is given more than once"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kldctl(c.arguments), cli::kStatusUsage) << c.message;
        EXPECT_TRUE(err.str().starts_with(c.message)) << err.str();
        EXPECT_EQ(out.str(), "");
    }
    // Arguments are checked before the port is driven, so even the rows that begin with a valid
    // write or read leave no trace.
    EXPECT_TRUE(port.Events().empty());
}

// `kldctl ports` lists each kind, the --port text first, and says plainly what it did not
// find; nothing found is no failure.
TEST_F(KldctlTest, PortsListsWhatTheMachineOffersWithTheTextThatSelectsIt) {
    // Each kind holds its heading, the text to print when it has no ports, and its list of ports;
    // the last member holds the notes.
    PortScan scan{{{"Parallel ports", "none listed by the system", {}},
                   {"FTDI USB chips", "none connected", {}},
                   {"GPIO chips", "none usable", {}}},
                  {}};
    // The scan is captured by reference and returned by value, so the changes made to it further
    // down show up in the next listing without setting the hook again.
    environment.scanPorts = [&scan] { return scan; };
    // Calls the program directly in order to pass the changed environment. The streams are emptied
    // first because they would otherwise add the new output to that of the call before.
    const auto listPorts = [&](std::vector<std::string_view> arguments) {
        out.str("");
        err.str("");
        std::istringstream in;
        return cli::Run(arguments, in, out, err, &this->ports, SettingsFile(), environment);
    };
    EXPECT_EQ(listPorts({"ports"}), cli::kStatusDone);
    EXPECT_EQ(out.str(),
              "Parallel ports:\n  none listed by the system\nFTDI USB chips:\n  none connected\n"
              "GPIO chips:\n  none usable\nThe simulated chain: --port sim\n");
    EXPECT_EQ(err.str(), "");

    // The selecting text is padded so that descriptions line up: 17 characters and 12 spaces for
    // the parallel port, 7 and 22 for channel A, 24 and 5 for channel B.
    scan.kinds[0].ports = {{"lpt:/dev/parport0", "base address 378h, /dev/parport0"}};
    scan.kinds[1].ports = {{"ftdi:D1", "Dual RS232-HS, channel A"},
                           {"ftdi:serial=D1,channel=B", "Dual RS232-HS, channel B"}};
    scan.notes = {"some GPIO chips could not be looked at: /dev/gpiochip4 could not be opened"};
    EXPECT_EQ(listPorts({"ports"}), cli::kStatusDone);
    EXPECT_EQ(out.str(),
              "Parallel ports:\n"
              "  --port lpt:/dev/parport0            base address 378h, /dev/parport0\n"
              "FTDI USB chips:\n"
              "  --port ftdi:D1                      Dual RS232-HS, channel A\n"
              "  --port ftdi:serial=D1,channel=B     Dual RS232-HS, channel B\n"
              "GPIO chips:\n  none usable\nThe simulated chain: --port sim\n");
    // A note about something that could not be looked at goes to standard error and leaves the
    // list and the success status as they are.
    EXPECT_EQ(err.str(), "kldctl: " + scan.notes[0] + "\n");

    EXPECT_EQ(listPorts({"ports", "all"}), cli::kStatusUsage);
    EXPECT_EQ(err.str(), "kldctl: ports takes no words: kldctl ports\n");
    EXPECT_TRUE(port.Events().empty());
}

}  // namespace
}  // namespace kld::testing
