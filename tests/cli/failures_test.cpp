/*
 * Makes kldctl fail in the ways a bench can cause: a port that stops answering mid-frame, a port
 * that is absent or unusable, and output files that cannot be created or written. Ports are
 * replaced at two points: a failing wrapper around the recorded port breaks off after a set number
 * of writes, and the fixture's probe result decides whether a port counts as present at all. Each
 * case checks the exit status together with the texts, because scripts rely on the status and
 * people on the reason. Where the run must stop before it begins, the empty port recording is the
 * proof.
 */
#include <filesystem>
#include <string>

#include "tests/cli/kldctl_fixture.h"
#include "tests/support/failing_port.h"
#include "tests/support/file_text.h"

namespace kld::testing {
namespace {

// The failing port passes accesses on to the fixture's recorded port until its budget is used up.
// The members are built in the order they are declared, so the wrapper has to stand before the
// port selection that is made from it.
class FailureTest : public KldctlTest {
protected:
    FailingPort failing{port};
    FakePorts failingPorts{failing};

    // Runs the program as the fixture does, but on the failing port. The views borrow from the
    // caller's strings, which outlive the call, and both streams are emptied so that exact
    // comparisons see one run only.
    int KldctlOnFailingPort(const std::vector<std::string>& arguments,
                            const std::string& input = "") {
        std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::istringstream in(input);
        out.str("");
        err.str("");
        return cli::Run(views, in, out, err, &failingPorts, SettingsFile());
    }
};

// After the read's 69 writes, 31 of the 100 are left. A write to one driver takes 35, so the port
// breaks inside a frame and not between two commands.
TEST_F(FailureTest, APortThatFailsMidScriptEndsItWithStatusThreeAndTheReason) {
    // The read (69 writes) goes through; the write after it fails on its 32nd write.
    failing.writesBeforeFailing = 100;
    const std::string report = InFolder("r.xml");
    EXPECT_EQ(KldctlOnFailingPort({"--port", "lpt", "--junit", report, "run", "-"},
                                  "read 1 test == 00\nwrite 1 test 01\nread 1 test == 01\n"),
              cli::kStatusPortFailed);
    // The reason appears on standard error without the script line; the line number and command
    // are added in the TAP and JUnit output.
    EXPECT_EQ(err.str(), std::string("kldctl: ") + kUnplugged + "\n");
    EXPECT_EQ(out.str(), std::string("TAP version 13\n1..2\nok 1 - read 1 test == 00\n"
                                     "Bail out! line 2: write 1 test 01: ") +
                             kUnplugged + "\n");
    // The expectation the failure kept from running is skipped; the run's end is the error.
    const std::string ended =
        std::string("the run ended early at line 2: write 1 test 01: ") + kUnplugged;
    // The count of three is made of the two expectations and an extra case named "run" that
    // carries the error. One passed, one is skipped and one is the error, so nothing is counted as
    // a failure. Times and the timestamp differ from run to run and are replaced by T before
    // comparing.
    EXPECT_EQ(StableJUnit(FileText(report)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"kldctl\" tests=\"3\" failures=\"0\" errors=\"1\" "
              "skipped=\"1\" time=\"T\">\n"
              "  <testsuite name=\"&lt;stdin&gt;\" tests=\"3\" failures=\"0\" errors=\"1\" "
              "skipped=\"1\" time=\"T\" timestamp=\"T\" hostname=\"localhost\">\n"
              "    <testcase classname=\"stdin\" name=\"read 1 test == 00\" time=\"T\"/>\n"
              "    <testcase classname=\"stdin\" name=\"read 1 test == 01\" time=\"T\">\n"
              "      <skipped message=\"not run: " +
                  ended +
                  "\"/>\n"
                  "    </testcase>\n"
                  "    <testcase classname=\"stdin\" name=\"run\" time=\"T\">\n"
                  "      <error type=\"port\" message=\"" +
                  ended + "\">" + ended +
                  "</error>\n"
                  "    </testcase>\n"
                  "  </testsuite>\n"
                  "</testsuites>\n");
}

// Outside a script there is no TAP output, so standard output stays empty and a caller that
// captures the value gets nothing that could pass for one.
TEST_F(FailureTest, ASingleCommandOnAFailingPortSaysWhy) {
    EXPECT_EQ(KldctlOnFailingPort({"--port", "lpt", "read", "1", "digit0"}),
              cli::kStatusPortFailed);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), std::string("kldctl: ") + kUnplugged + "\n");
}

// The reason from the probe is printed word for word behind the program's name, so the advice in
// it reaches the user unchanged.
TEST_F(KldctlTest, AMissingRealPortEndsWithStatusThreeBeforeAnyFrame) {
    ports.probe = {PortAvailability::Availability::Absent,
                   "LPT2 (278h) cannot be used: the system lists no parallel port at 278h. "
                   "Fix: load the parallel-port drivers."};
    EXPECT_EQ(Kldctl({"--port", "lpt", "--lpt", "2", "write", "1", "test", "01"}),
              cli::kStatusPortFailed);
    EXPECT_EQ(err.str(), "kldctl: " + ports.probe.reason + "\n");
    EXPECT_TRUE(port.Events().empty());
}

// The choice is announced twice: on standard error with the reason, and as a TAP comment between
// the plan and the first result, so that a stored result shows which port it came from. With the
// test register set, every digit shows all its segments, hence the row of "8." in the script.
TEST_F(KldctlTest, AutoGoesOnWithTheSimulatedChainAndSaysSo) {
    ports.probe = {PortAvailability::Availability::Unusable,
                   "LPT1 (378h) cannot be used: permission denied. Fix: join the lp group."};
    EXPECT_EQ(Kldctl({"--port", "auto", "run", "-"},
                     "write 1 test 01\ndisplay 1 == \"8.8.8.8.8.8.8.8.\"\n"),
              cli::kStatusDone);
    // This has to be checked before the second run, which selects the real port and leaves its
    // accesses in the recording.
    EXPECT_TRUE(port.Events().empty());
    EXPECT_TRUE(
        err.str().starts_with("kldctl: --port auto chose the simulated chain: LPT1 (378h) "
                              "cannot be used: permission denied."))
        << err.str();
    EXPECT_NE(err.str().find("Give --port lpt to insist on the real port"), std::string::npos);
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..1\n# --port auto chose the simulated chain\n"
              "ok 1 - display 1 == \"8.8.8.8.8.8.8.8.\"\n");
    // A usable port is chosen, and said as plainly.
    ports.probe = {PortAvailability::Availability::Usable, {}};
    EXPECT_EQ(Kldctl({"--port", "auto", "--lpt", "2", "run", "-"}, "read 1 test == 00\n"),
              cli::kStatusDone);
    EXPECT_EQ(err.str(), "kldctl: --port auto chose the parallel port LPT2 278h.\n");
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..1\n# --port auto chose the parallel port LPT2 "
              "278h\nok 1 - read 1 test == 00\n");
}

// Without --port, a machine without the parallel port fails the run: a board test must
// never pass on the simulated chain unasked.
TEST_F(KldctlTest, TheDefaultIsTheRealPortWithoutAFallBack) {
    ports.probe = {PortAvailability::Availability::Absent,
                   "LPT1 (378h) cannot be used: the system lists no parallel port at 378h. "
                   "Fix: load the parallel-port drivers."};
    // The same missing port is tried with a script and with a single command. The script still
    // prints its plan, a bail-out line and a report with the error, while the single command only
    // sets the status and writes to standard error.
    const std::string report = InFolder("r.xml");
    EXPECT_EQ(Kldctl({"--junit", report, "run", "-"}, "read 1 shutdown == 00\n"),
              cli::kStatusPortFailed);
    EXPECT_EQ(err.str(), "kldctl: " + ports.probe.reason + "\n");
    EXPECT_EQ(out.str(), "TAP version 13\n1..1\nBail out! " + ports.probe.reason + "\n");
    EXPECT_NE(ReadFile(report).find("<error type=\"port\""), std::string::npos);
    EXPECT_EQ(Kldctl({"read", "1", "shutdown"}), cli::kStatusPortFailed);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(port.Events().empty());
}

// The two files end with different statuses: a capture that cannot be created counts like a port
// failure, a report that cannot be created counts as wrong usage. In both cases the write in the
// command must not reach the port.
TEST_F(KldctlTest, ACaptureOrReportThatCannotBeCreatedSendsNothing) {
    const std::string nowhere = InFolder("no-such-folder/x");
    EXPECT_EQ(Kldctl({"--port", "lpt", "--capture", nowhere, "write", "1", "test", "01"}),
              cli::kStatusPortFailed);
    EXPECT_NE(err.str().find("The capture file " + nowhere + " cannot be created"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Give --capture a file in a folder that exists"), std::string::npos);
    EXPECT_EQ(Kldctl({"--port", "lpt", "--junit", nowhere, "run", "-"}, "write 1 test 01\n"),
              cli::kStatusUsage);
    EXPECT_NE(err.str().find("the JUnit report " + nowhere + " cannot be created"),
              std::string::npos)
        << err.str();
    EXPECT_TRUE(port.Events().empty());
}

// The recording is checked on the simulated chain by reading the VCD text itself, where a line
// "1C" means that the signal with the identifier C, here CLK, rose.
TEST_F(KldctlTest, ACaptureRecordsWhatTheLinkSends) {
    const std::string capture = InFolder("run.vcd");
    EXPECT_EQ(Kldctl({"--port", "sim", "--capture", capture, "write", "1", "test", "01"}),
              cli::kStatusDone);
    const std::string vcd = FileText(capture);
    EXPECT_NE(vcd.find("$var wire 1 C CLK $end"), std::string::npos);
    // 16 rising clock edges of one frame.
    std::size_t edges = 0;
    // The next search starts one character further on, not behind the whole match, because the
    // newline that ends one match may also begin the next. One driver takes 16 bits, which gives
    // the 16 edges.
    for (std::size_t at = vcd.find("\n1C\n"); at != std::string::npos;
         at = vcd.find("\n1C\n", at + 1)) {
        ++edges;
    }
    EXPECT_EQ(edges, 16u);
}

// A full disk stops the recording, not the script: its expectations are still reported, and
// the capture's own test fails with the reason.
TEST_F(KldctlTest, ACaptureThatFailsStopsRecordingAndTheScriptGoesOn) {
    // Writes to this device fail as on a full disk, which makes the fault repeatable; systems
    // without it skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // The status reports the failed capture although the script's one expectation holds. The plan
    // counts two because the capture gets a result of its own.
    EXPECT_EQ(Kldctl({"--port", "lpt", "--capture", "/dev/full", "run", "-"},
                     "stream 0.05\nwrite 1 digit0 3F\nread 1 digit0 == 3F\n"),
              cli::kStatusPortFailed);
    EXPECT_TRUE(StableTap(out.str()).starts_with(
        "TAP version 13\n1..2\n# line 1: stream 0.05: FRAMES\n"
        "ok 1 - read 1 digit0 == 3F\n"
        "not ok 2 - capture\n"
        "# capture: The capture file /dev/full could not be written"))
        << out.str();
    EXPECT_NE(err.str().find("/dev/full"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Recording stopped there"), std::string::npos) << err.str();
    // Said once, when it happened.
    EXPECT_EQ(err.str().find("/dev/full"), err.str().rfind("/dev/full")) << err.str();
    // Read from the simulated driver itself, this shows that the write took effect although the
    // recording had failed.
    EXPECT_EQ(chain.driver(1).Registers().digits[0], 0x3F);
}

}  // namespace
}  // namespace kld::testing
