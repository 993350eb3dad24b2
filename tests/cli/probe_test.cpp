/*
 * Runs kldctl through the fixture against simulated driver chains and checks what it reports about
 * their length. The same probe is tried in two ways: as a command, which compares the chain with
 * the --drivers setting, and as a `probe == N` line in a script, which compares it with N. Each
 * test hands Kldctl its arguments, and a script where one is needed, then compares the returned
 * status and the text left in out or err. The last two tests cover lines refused as usage errors
 * and the warning that identify prints.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

class ProbeTest : public KldctlTest {};

// `kldctl probe || fail` on a line: only a chain as long as the bench is set up for passes.
TEST_F(ProbeTest, StatusSaysWhetherTheChainIsAsLongAsSetUp) {
    // Every row runs with --drivers 3, so only a count of 3 gives status 0. With 17 drivers the
    // message names the limit of 16 instead of the 3 set up.
    const struct {
        const char* port;
        int status;
        const char* says;
    } cases[] = {
        {"--port=sim:drivers=1", 1, "1 driver answers, but the bench is set up for 3."},
        {"--port=sim:drivers=2", 1, "2 drivers answer, but the bench is set up for 3."},
        {"--port=sim", 0, "3 drivers answer: as many as the bench is set up for."},
        {"--port=sim:drivers=3", 0, "3 drivers answer: as many as the bench is set up for."},
        {"--port=sim:drivers=4", 1, "4 drivers answer, but the bench is set up for 3."},
        {"--port=sim:drivers=17", 1, "17 drivers answer: more than the 16 the bench drives."},
        {"--port=sim:dout=open", 1, "No driver answers: DOUT stays high."},
        {"--port=sim:broken-after=0", 1, "No driver answers: DOUT stays low."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(Kldctl({c.port, "--drivers", "3", "probe"}), c.status) << err.str();
        EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
        // Picks out the two silent chains, DOUT stuck high and DOUT stuck low; a wrong count such
        // as "1 driver answers" needs no list of causes.
        if (std::string(c.says).starts_with("No driver")) {
            // The causes the user can look at, and the way to tell them apart.
            for (const char* cause : {"DOUT is not connected", "a driver has no supply",
                                      "a link in the chain is "
                                      "broken",
                                      "Identify shows"}) {
                EXPECT_NE(out.str().find(cause), std::string::npos) << out.str();
            }
        }
    }
}

TEST_F(ProbeTest, ProbeEqualsNIsAnExpectationWithItsLabelInTapAndJUnit) {
    // Five drivers answer while --drivers says 3, so the first line passes only if N, not the
    // setting, is compared. The last line shows that a failed probe does not end the run.
    const std::string script =
        "probe == 5          # five modules\n"
        "probe == 4\n"
        "read 1 intensity == 00\n";
    const std::string report = InFolder("probe.xml");
    EXPECT_EQ(
        Kldctl({"--port=sim:drivers=5", "--drivers", "3", "--junit", report, "run", "-"}, script),
        cli::kStatusExpectationFailed);
    EXPECT_EQ(out.str(),
              "TAP version 13\n"
              "1..3\n"
              "ok 1 - five modules\n"
              "not ok 2 - probe == 4\n"
              "# line 2: probe == 4: expected 4, got 5\n"
              "ok 3 - read 1 intensity == 00\n");
    // The expected text holds time="T" where a measured time would differ from run to run.
    const std::string junit = StableJUnit(ReadFile(report));
    EXPECT_NE(junit.find("tests=\"3\" failures=\"1\""), std::string::npos) << junit;
    EXPECT_NE(junit.find("<testcase classname=\"stdin\" name=\"five modules\" time=\"T\"/>"),
              std::string::npos)
        << junit;
    EXPECT_NE(
        junit.find("<testcase classname=\"stdin\" name=\"probe == 4\" time=\"T\">\n"
                   "      <failure type=\"expectation\" message=\"line 2: probe == 4: expected 4, "
                   "got 5\">"),
        std::string::npos)
        << junit;
}

TEST_F(ProbeTest, ANoAnswerCountsAsNoneAndSaysWhichLevelDoutKept) {
    EXPECT_EQ(Kldctl({"--port=sim:dout=open", "run", "-"}, "probe == 0 # nothing on DOUT\n"),
              cli::kStatusDone)
        << out.str();
    EXPECT_NE(out.str().find("ok 1 - nothing on DOUT"), std::string::npos) << out.str();
    // A line stuck low also counts as 0 drivers, so expecting 1 fails, and the level is added in
    // brackets after the count.
    EXPECT_EQ(Kldctl({"--port=sim:broken-after=0", "run", "-"}, "probe == 1\n"),
              cli::kStatusExpectationFailed);
    EXPECT_NE(out.str().find("expected 1, got 0 (DOUT stays low)"), std::string::npos) << out.str();
}

TEST_F(ProbeTest, MalformedProbeLinesAreRefusedBeforeAnythingIsSent) {
    // 33 is the first number past the accepted range. The last row has no script: there the
    // comparison stands on the command line, where probe does not take one.
    const struct {
        std::vector<std::string> arguments;
        const char* input;
        const char* says;
    } cases[] = {
        {{"run", "-"}, "probe == 33\n", "probe == N takes a number of drivers from 0 to 32"},
        {{"run", "-"}, "probe 3\n", "probe takes nothing, or == N"},
        {{"run", "-"}, "probe = 3\n", "expected probe == N"},
        {{"run", "-"}, "identify 2\n", "expected identify"},
        {{"--port=sim", "probe", "==", "3"}, "", "an expectation (==) belongs in a script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Kldctl(c.arguments, c.input), cli::kStatusUsage);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

TEST_F(ProbeTest, IdentifySaysWhatItOverwrites) {
    EXPECT_EQ(Kldctl({"--port=sim", "--drivers", "2", "identify"}), cli::kStatusDone) << err.str();
    // The whole output is compared, so any change to the wording or to the registers listed must
    // be made here too.
    EXPECT_EQ(out.str(),
              "Identify shows each driver's number on its digits. It overwrites the display "
              "test, decode mode, scan limit, intensity, all eight digits and shutdown of every "
              "driver; write them again afterwards.\n");
}

}  // namespace
}  // namespace kld::testing
