// The record in a line's PostgreSQL server: the server pg_virtualenv starts for this
// program, named by the PG* variables it sets. A server that goes away during a run.
#include "tests/cli/record_fixture.h"

namespace kld::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, RecordTest, ::testing::Values("postgresql"));

class ServerTest : public RecordTest {};
INSTANTIATE_TEST_SUITE_P(PostgreSQL, ServerTest, ::testing::Values("postgresql"));

TEST_P(ServerTest, AServerThatGoesAwayDuringARunEndsItAsAPortFailureDoes) {
    std::string script;
    for (int i = 0; i < 1200; ++i) {
        script += "read 1 test == 00   # check " + std::to_string(i) + "\n";
    }
    int asked = 0;
    // Between two frames, early in the run: every other connection to the database ends.
    environment.stopReason = [this, &asked] {
        if (++asked == 20) {
            Sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                "current_database() AND pid <> pg_backend_pid()");
        }
        return std::string();
    };
    EXPECT_EQ(Record({"--unit", "SN-8"}, script), cli::kStatusPortFailed);
    EXPECT_NE(err.str().find("could not record the "), std::string::npos) << err.str();
    // The tests are written behind the run: a loss the writer meets while the run goes on
    // ends it there; one it meets only after the last frame is said at the run's end.
    const std::string tap = out.str();
    if (tap.find("Bail out! line ") != std::string::npos) {
        EXPECT_LT(TapNames(tap).size(), 1200u);
    } else {
        EXPECT_NE(tap.find("# not on record: "), std::string::npos) << tap;
    }
    // The run stays on record as begun, never as passed.
    EXPECT_EQ(Sql("SELECT unit, outcome FROM runs"), "SN-8|running\n");
}

}  // namespace
}  // namespace kld::testing
