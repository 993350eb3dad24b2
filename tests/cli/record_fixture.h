#pragma once

#include <string>
#include <vector>

#include "results/results_store.h"
#include "tests/cli/kldctl_fixture.h"
#include "tests/support/failing_port.h"

namespace kld::testing {

// Which store a case records into: "sqlite" (a file in the test's folder) or "postgresql"
// (the server the PG* variables name, its tables dropped before each case).
class RecordTest : public KldctlTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override;

    // The --results text of the store.
    std::string Store() const;
    // kldctl run in-process on the test's chain, recording into the store.
    int Record(const std::vector<std::string>& options, const std::string& script);
    // The same on a port that fails after `writes` writes.
    int RecordOnFailingPort(int writes, const std::string& unit, const std::string& script);
    // What the store holds, as history reads it.
    std::vector<results::RunRecord> Runs(const results::RunFilter& filter = {});
    // One SQL statement on the store through its own command-line tool (sqlite3, psql), as
    // a person reading the record would; gives what the tool printed.
    std::string Sql(const std::string& statement);
    // kldctl itself in the test's folder, recording into the store.
    std::vector<std::string> Program(const std::vector<std::string>& arguments) const;

    FailingPort failing{port};
    FakePorts failingPorts{failing};
};

}  // namespace kld::testing
