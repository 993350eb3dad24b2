/*
 * Checks when a run stops early and how the tests it did not reach are reported. Scripts go
 * through kldctl on a chain whose length the test sets or the port text gives, and the TAP output,
 * the JUnit file, the exit status and the driver registers are compared. Together they show that
 * tests left out are still listed, as skipped and with the reason, and that nothing more was sent.
 * The capture file counts as a test of its own, and misplaced options or requirements are refused
 * before any frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

// Adds nothing to the fixture. It gives these tests a suite name of their own.
class RequirementTest : public KldctlTest {};

// One module missing from a line of four: the later tests would only repeat it.
const std::string kLineScript =
    "drivers 4\n"
    "require probe == 4     # four modules\n"
    "write all test 01\n"
    "read 4 test == 01\n"
    "ask \"Do all segments light?\"\n";

TEST_F(RequirementTest, AFailedRequirementSendsNothingMoreAndSkipsTheRest) {
    const std::string report = InFolder("r.xml");
    chain.SetDrivers(3);
    EXPECT_EQ(
        Kldctl({"--port", "lpt", "--answer", "yes", "--junit", report, "run", "-"}, kLineScript),
        cli::kStatusExpectationFailed);
    // The plan still counts all three expectations. TAP marks a skipped test as ok with a SKIP
    // directive, so only the requirement itself counts as failed, and the question is not answered
    // although --answer yes is given.
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..3\n"
              "not ok 1 - four modules\n"
              "# line 2: require probe == 4: expected 4, got 3\n"
              "ok 2 - read 4 test == 01 # SKIP line 2 failed: require probe == 4\n"
              "ok 3 - Do all segments light? # SKIP line 2 failed: require probe == 4\n");
    for (int driver = 1; driver <= 3; ++driver) {
        EXPECT_EQ(chain.driver(driver).Registers().displayTest, 0x00) << "nothing more was sent";
    }
    const std::string xml = StableJUnit(ReadFile(report));
    // The totals add up: one failure and two skipped make the three tests, and a failed
    // requirement is no error.
    EXPECT_NE(xml.find("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"2\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("name=\"Do all segments light?\" time=\"T\">\n"
                       "      <skipped message=\"line 2 failed: require probe == 4\"/>"),
              std::string::npos)
        << xml;
}

// A requirement met is an expectation like any other; only a failure ends the run.
TEST_F(RequirementTest, ARequirementMetLetsTheRunGoOn) {
    // With all four wired the requirement holds and the run reaches the question, which --answer
    // no then fails. That one failure sets the exit status.
    chain.SetDrivers(4);
    EXPECT_EQ(Kldctl({"--port", "lpt", "--answer", "no", "run", "-"}, kLineScript),
              cli::kStatusExpectationFailed);
    // A failed question has two diagnostic lines: the first says where the answer came from, the
    // second gives expected and got as for any other expectation.
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..3\n"
              "ok 1 - four modules\n"
              "ok 2 - read 4 test == 01\n"
              "not ok 3 - Do all segments light?\n"
              "# line 5: ask \"Do all segments light?\": answered no by --answer no\n"
              "# line 5: ask \"Do all segments light?\": expected yes, got no\n");
}

// --stop-on-fail: the first failure ends the run, whichever expectation it is.
TEST_F(RequirementTest, StopOnFailMakesEveryExpectationARequirement) {
    const std::string script =
        "read 1 test == 00\n"
        "read 1 test == 01   # test on\n"
        "write 1 digit0 3F\n"
        "read 1 digit0 == 3F\n";
    EXPECT_EQ(Kldctl({"--port", "lpt", "--stop-on-fail", "run", "-"}, script),
              cli::kStatusExpectationFailed);
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..3\n"
              "ok 1 - read 1 test == 00\n"
              "not ok 2 - test on\n"
              "# line 2: read 1 test == 01: expected 01, got 00\n"
              "ok 3 - read 1 digit0 == 3F # SKIP line 2 failed: read 1 test == 01 "
              "(--stop-on-fail)\n");
    EXPECT_EQ(chain.driver(1).Registers().digits[0], 0x00) << "nothing more was sent";
    // Without it the run goes on past the failure.
    EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, script), cli::kStatusExpectationFailed);
    EXPECT_NE(out.str().find("ok 3 - read 1 digit0 == 3F\n"), std::string::npos) << out.str();
}

// A script's "drivers" sets the bench up; a simulated chain wired on --port stays as wired,
// as a real one would, so a rehearsed missing module fails as it would on the line.
TEST_F(RequirementTest, DriversInAScriptNeverRewiresTheSimulatedChain) {
    // The first two cases fix the length in the port text, and the script's drivers 4 does not
    // change it: probe finds 3 or 4 as wired. Plain sim fixes none, and there the script's 4 wins
    // over --drivers 2.
    const struct {
        const char* port;
        int status;
        const char* verdict;
    } cases[] = {
        {"sim:drivers=3", cli::kStatusExpectationFailed,
         "not ok 1 - probe == 4\n# line 2: probe == 4: expected 4, got 3\n"},
        {"sim:drivers=4", cli::kStatusDone, "ok 1 - probe == 4\n"},
        {"sim", cli::kStatusDone, "ok 1 - probe == 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(
            Kldctl({"--port", c.port, "--drivers", "2", "run", "-"}, "drivers 4\nprobe == 4\n"),
            c.status);
        EXPECT_EQ(out.str(), std::string("TAP version 13\n1..1\n") + c.verdict);
    }
}

struct CaptureCase {
    const char* name;
    std::vector<std::string> capture;  // the options
    int status;
    std::string capturesTest;  // the capture's TAP lines
    std::string junitCase;     // its testcase in the JUnit report
};

// With --capture the capture is the run's last test: it passes when the file holds the
// whole run and fails with the reason when it does not; the status is as before.
TEST_F(RequirementTest, TheCaptureIsTheLastTestOfTheRun) {
    std::string script = "read 1 test == 00\n";
    // The writes fill the capture, so that 1K is too small for it in the second case. None of them
    // is an expectation, so the plan stays at two: the read and the capture.
    for (int i = 0; i < 60; ++i) {
        script += "write 1 digit0 3F\n";
    }
    // The expected texts of the second case stop at "reached its limit", so the checks below look
    // for a beginning or a part, not for the whole output. Its status is that of a failed port
    // although the read passed.
    const std::vector<CaptureCase> cases = {
        {"whole",
         {"--capture", InFolder("c.vcd")},
         cli::kStatusDone,
         "ok 2 - capture\n",
         "<testcase classname=\"stdin\" name=\"capture\" time=\"T\"/>"},
        {"cut at its limit",
         {"--capture", InFolder("c.vcd"), "--capture-limit", "1K"},
         cli::kStatusPortFailed,
         "not ok 2 - capture\n# capture: The capture file " + InFolder("c.vcd") +
             " reached its limit",
         "<testcase classname=\"stdin\" name=\"capture\" time=\"T\">\n"
         "      <failure type=\"capture\" message=\"The capture file " +
             InFolder("c.vcd") + " reached its limit"},
    };
    const std::string report = InFolder("r.xml");
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--port", "lpt", "--junit", report};
        // The capture options have to come before run, so they go between the fixed options and
        // the command.
        arguments.insert(arguments.end(), c.capture.begin(), c.capture.end());
        arguments.insert(arguments.end(), {"run", "-"});
        EXPECT_EQ(Kldctl(arguments, script), c.status) << err.str();
        EXPECT_TRUE(out.str().starts_with("TAP version 13\n1..2\nok 1 - read 1 test == 00\n" +
                                          c.capturesTest))
            << out.str();
        const std::string xml = StableJUnit(ReadFile(report));
        EXPECT_NE(xml.find(c.junitCase), std::string::npos) << xml;
    }
}

// A run that cannot start lists every test it would have run as skipped, the capture's too.
TEST_F(RequirementTest, ACaptureThatCannotBeCreatedListsEveryTestAsSkipped) {
    const std::string report = InFolder("r.xml");
    // The folder in the path does not exist, so the capture file cannot be created and the run
    // ends before it starts.
    EXPECT_EQ(Kldctl({"--port", "lpt", "--capture", InFolder("no/such/folder.vcd"), "--junit",
                      report, "run", "-"},
                     "read 1 test == 00\nask \"Lit?\"\n"),
              cli::kStatusPortFailed);
    // The plan of three is the read, the question and the capture. It is printed ahead of the Bail
    // out! line.
    EXPECT_TRUE(out.str().starts_with("TAP version 13\n1..3\nBail out! ")) << out.str();
    const std::string xml = ReadFile(report);
    // One more than the TAP plan: the reason for not starting is a case of its own, counted as the
    // error, beside the three skipped tests.
    EXPECT_NE(xml.find("tests=\"4\" failures=\"0\" errors=\"1\" skipped=\"3\""), std::string::npos)
        << xml;
    for (const char* name : {"read 1 test == 00", "Lit?", "capture"}) {
        // The file is compared as written, without StableJUnit, because a test that did not run
        // has the fixed time 0.000000.
        EXPECT_NE(xml.find("name=\"" + std::string(name) +
                           "\" time=\"0.000000\">\n      <skipped message=\"not run: the run did "
                           "not start: "),
                  std::string::npos)
            << name << ": " << xml;
    }
    EXPECT_TRUE(port.Events().empty());
}

TEST_F(RequirementTest, MisplacedRequirementsAndOptionsAreRefusedBeforeAFrame) {
    // Each case holds the arguments, the script and a text expected in the refusal. The word after
    // require is looked up as a command that can follow it, so a second require is unknown there.
    // It is just as unknown on the command line, since it belongs to scripts. An option that acts
    // on a script is refused with commands such as probe or write.
    const std::vector<RefusalCase> cases = {
        {{"run", "-"}, "require\n", "<stdin>:1: require takes an expectation: require probe == 4"},
        {{"run", "-"},
         "require write 1 test 01\n",
         "<stdin>:1: require goes before an expectation (read ... == VALUE, probe == N, display "
         "or ask), not before write without one"},
        {{"run", "-"}, "require read 1 test\n", "not before read without one"},
        {{"run", "-"}, "require require probe == 1\n", "unknown command \"require\""},
        {{"require", "probe", "==", "1"}, "", "unknown command \"require\""},
        {{"--answer", "maybe", "run", "-"}, "", "--answer takes yes or no, not \"maybe\""},
        {{"--answer", "yes", "probe"},
         "",
         "--answer answers the questions of a script: kldctl --answer yes run SCRIPT"},
        {{"--stop-on-fail=1", "run", "-"}, "", "--stop-on-fail takes no value"},
        {{"--stop-on-fail", "--stop-on-fail", "run", "-"}, "", "--stop-on-fail"},
        {{"--stop-on-fail", "write", "1", "test", "01"},
         "",
         "--stop-on-fail ends a script at its first failed expectation"},
    };
    ExpectRefusedBeforeAFrame(cases);
}

}  // namespace
}  // namespace kld::testing
