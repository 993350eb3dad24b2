#include <gtest/gtest.h>

#include <string>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

class ProbeTest : public KldctlTest {};

TEST_F(ProbeTest, StatusSaysWhetherAnyDriverAnswers) {
    const struct {
        const char* port;
        int status;
        const char* says;
    } cases[] = {
        {"--port=sim:drivers=5", 0, "5 drivers answer, but the bench is set up for 3."},
        {"--port=sim", 0, "3 drivers answer: as many as the bench is set up for."},
        {"--port=sim:drivers=17", 0, "17 drivers answer: more than the 16 the bench drives."},
        {"--port=sim:dout=open", 1, "No driver answers: DOUT stays high."},
        {"--port=sim:broken-after=1", 1, "No driver answers: DOUT stays low."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(Kldctl({c.port, "--drivers", "3", "probe"}), c.status) << err.str();
        EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
    }
}

TEST_F(ProbeTest, ProbeEqualsNIsAnExpectationLikeAnyOther) {
    const std::string script =
        "probe == 5\n"
        "probe == 4\n"
        "read 1 intensity == 00\n";
    EXPECT_EQ(Kldctl({"--port=sim:drivers=5", "--drivers", "3", "run", "-"}, script), 1);
    const std::string tap = out.str();
    EXPECT_NE(tap.find("1..3"), std::string::npos) << tap;
    EXPECT_NE(tap.find("ok 1"), std::string::npos) << tap;
    EXPECT_NE(tap.find("not ok 2"), std::string::npos) << tap;
    EXPECT_NE(tap.find("ok 3"), std::string::npos) << tap;

    EXPECT_EQ(Kldctl({"--port=sim:dout=open", "run", "-"}, "probe == 0\n"), 0) << out.str();
    EXPECT_EQ(Kldctl({"run", "-"}, "probe == 33\n"), 2);
    EXPECT_NE(err.str().find("probe == N takes a number of drivers from 0 to 32"),
              std::string::npos)
        << err.str();
}

TEST_F(ProbeTest, IdentifySaysWhatItOverwrote) {
    EXPECT_EQ(Kldctl({"--port=sim", "--drivers", "2", "identify"}), 0) << err.str();
    EXPECT_NE(out.str().find("overwrites"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace kld::testing
