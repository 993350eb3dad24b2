// The record of runs, the same in each store: what a run leaves there however it ends, what
// history and yield read back, a store of a newer kldctl, eight stations at once, and a
// signal during a stream.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

#include "results/postgres_store.h"
#include "results/sha256.h"
#include "results/sqlite_store.h"
#include "tests/cli/record_fixture.h"
#include "tests/support/program_run.h"

namespace kld::testing {
namespace {

// The text after # is the name a test goes on record under. The write is no expectation, so this
// script leaves one test.
const std::string kPassing = "write 1 digit0 05\nread 1 digit0 == 05   # digit 0 reads back\n";
const std::string kFailing = kPassing + "read 1 digit1 == 07   # digit 1 lit\n";

// Starts kldctl without waiting for it.
pid_t Start(std::vector<std::string> argv, const std::filesystem::path& folder) {
    // argv and variables own the strings handed to the child, so both have to live until
    // posix_spawn has returned. The arrays from Pointers are temporaries that last to the end of
    // that call.
    std::vector<std::string> variables = WithStateHome(CurrentEnvironment(), folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // What a station prints is dropped. The cases judge it by its exit status and by what it left
    // in the store.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Lets a station find its script by a bare name such as board.kld, which the cases write into
    // this folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr,
                                    Pointers(argv).data(), Pointers(variables).data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno. Callers must check for -1
    // before going on, because waitpid takes -1 as any child and kill takes it as every process it
    // may signal.
    return spawned == 0 ? child : -1;
}

// Waits for the child and folds both ways of ending into one number, as a shell does: an exit
// gives its own code, a death by signal 128 plus the signal, so 143 for SIGTERM (15).
int ExitStatus(pid_t child) {
    int wait = 0;
    // A signal caught by the test process can cut the wait short with the child still running, so
    // EINTR means wait again.
    while (waitpid(child, &wait, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
}

TEST_P(RecordTest, EachRunIsOnRecordWithTheOutcomeThatHappened) {
    environment.hostname = "station-7";
    EXPECT_EQ(Record({"--unit", "SN-1"}, kPassing), cli::kStatusDone) << err.str();
    EXPECT_EQ(Record({"--unit", "SN-2"}, kFailing), cli::kStatusExpectationFailed);
    int asked = 0;
    environment.stopReason = [&asked] { return ++asked >= 50 ? "interrupted by SIGTERM" : ""; };
    EXPECT_EQ(Record({"--unit", "SN-2"}, "read 1 test == 00   # test off\nstream 60\n"),
              cli::kStatusInterrupted);
    // asked is past 50 by now, so with the hook still in place the next run would be told to stop
    // the first time it asked.
    environment.stopReason = nullptr;
    EXPECT_EQ(RecordOnFailingPort(100, "SN-1", kFailing), cli::kStatusPortFailed);

    const std::vector<results::RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 4u);
    // Runs come back newest first, the reverse of the order recorded above: runs[3] is the passing
    // run and runs[0] the one whose port failed.
    const std::vector<std::pair<std::string, std::string>> newestFirst = {
        {"SN-1", "error"}, {"SN-2", "interrupted"}, {"SN-2", "fail"}, {"SN-1", "pass"}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].unit, newestFirst[i].first);
        EXPECT_EQ(runs[i].outcome, newestFirst[i].second);
        EXPECT_EQ(runs[i].station, "station-7");
        EXPECT_EQ(runs[i].script, "<stdin>");
        EXPECT_EQ(runs[i].drivers, 1);
        EXPECT_EQ(runs[i].version, KLD_VERSION);
        EXPECT_TRUE(runs[i].started.ends_with("Z")) << runs[i].started;
        // An end time is expected for the interrupted run and the failed port too, not just for
        // runs that got through their script.
        EXPECT_FALSE(runs[i].ended.empty());
    }
    EXPECT_EQ(runs[3].port, "lpt LPT1 378h");
    EXPECT_EQ(runs[3].scriptSha256, results::Sha256Hex(kPassing));
    ASSERT_EQ(runs[3].tests.size(), 1u);
    EXPECT_EQ(runs[3].tests[0].name, "digit 0 reads back");
    EXPECT_EQ(runs[3].tests[0].outcome, "pass");
    ASSERT_EQ(runs[2].tests.size(), 2u);
    const results::TestRecord& failed = runs[2].tests[1];
    // Joins four fields into one comparison: the name "digit 1 lit", the outcome "fail", 07
    // expected and 00 got.
    EXPECT_EQ(failed.name + failed.outcome + failed.expected + failed.got, "digit 1 litfail0700");
    EXPECT_EQ(failed.line, 3);
    ASSERT_EQ(runs[1].tests.size(), 1u);
    EXPECT_EQ(runs[1].tests[0].outcome, "pass");
    EXPECT_TRUE(runs[0].tests.empty());  // the port failed in the first read

    // history and yield read the same runs in each format.
    EXPECT_EQ(Kldctl({"--results", Store(), "history", "--unit", "SN-2", "--format", "csv"}),
              cli::kStatusDone)
        << err.str();
    // Start times differ from one test run to the next, so each is replaced by T before the text
    // is compared.
    EXPECT_EQ(std::regex_replace(out.str(), std::regex(R"(\d{4}-\d\d-\d\dT[\d:]+Z)"), "T"),
              "started,unit,station,script,outcome,failed\n"
              "T,SN-2,station-7,<stdin>,interrupted,\n"
              "T,SN-2,station-7,<stdin>,fail,digit 1 lit\n");
    EXPECT_EQ(Kldctl({"--results", Store(), "history", "--limit", "1"}), cli::kStatusDone);
    EXPECT_EQ(std::regex_replace(out.str(), std::regex(R"(\d{4}-\d\d-\d\dT[\d:]+Z)"), "T"),
              "T  SN-1  station-7  <stdin>  error\n");
    EXPECT_EQ(Kldctl({"--results", Store(), "history", "--format", "json"}), cli::kStatusDone);
    const std::string json = out.str();
    // The newest run comes first here too. It was given kFailing, hence that script's hash,
    // although its port failed before any test was done.
    EXPECT_TRUE(
        json.starts_with("[\n  {\"unit\": \"SN-1\", \"station\": \"station-7\", "
                         "\"script\": \"<stdin>\", \"script_sha256\": \"" +
                         results::Sha256Hex(kFailing) + "\""))
        << json;
    EXPECT_NE(json.find("{\"name\": \"digit 1 lit\", \"outcome\": \"fail\", \"expected\": "
                        "\"07\", \"got\": \"00\", \"line\": 3, \"answer\": null}"),
              std::string::npos)
        << json;
    EXPECT_EQ(Kldctl({"--results", Store(), "yield"}), cli::kStatusDone);
    // SN-1 passed its first run and SN-2 failed its first, so first-pass yield is 1 of 2. The
    // latest runs ended in error and interrupted, so no unit counts as passed in the end.
    EXPECT_EQ(out.str(),
              "<stdin>: 2 units, first-pass yield 50.0 % (1), final yield 0.0 % (0)\n"
              "  failed 1 time:  digit 1 lit\n");
    EXPECT_EQ(Kldctl({"--results", Store(), "yield", "--format", "json"}), cli::kStatusDone);
    EXPECT_EQ(out.str(),
              "[\n  {\"script\": \"<stdin>\", \"units\": 2, \"first_pass\": 1, "
              "\"first_pass_yield\": 50.0, \"final_pass\": 0, \"final_yield\": 0.0, "
              "\"failed_most\": [{\"name\": \"digit 1 lit\", \"failures\": 1}]}\n]\n");
    EXPECT_EQ(Kldctl({"--results", Store(), "yield", "--format", "csv", "--script", "other"}),
              cli::kStatusDone);
    // No run has a script named other. The CSV header is still printed and the status is still
    // done.
    EXPECT_EQ(out.str(),
              "script,units,first_pass,first_pass_yield,final_pass,final_yield,failed_most\n");
}

// Each write of tests goes on the connection the ones before it used.
TEST_P(RecordTest, TheStoreTakesARunsTestsInSeveralWritesInOrder) {
    // Works on the store directly, without a kldctl run, so that the case decides how the tests
    // are split into writes.
    const results::StoreChoice choice = results::ChooseStore(Store());
    const std::unique_ptr<results::ResultsStore> store =
        choice.kind == results::StoreChoice::Kind::SQLite
            ? results::OpenSqliteStore(choice.location)
            : results::OpenPostgresStore(choice.location);
    results::RunRecord run;
    run.unit = "SN-1";
    run.outcome = "running";
    // The key from Begin ties the later calls to this run: AddTests and Finish both take it.
    const std::int64_t key = store->Begin(run);
    // Each write adds an even test that passes and an odd one that fails. The second write, for
    // example, adds test 2 and test 3, so a lost or swapped write shows in the names.
    for (int write = 0; write < 3; ++write) {
        store->AddTests(key,
                        {{"test " + std::to_string(2 * write), "pass", "05", "05", 1, ""},
                         {"test " + std::to_string(2 * write + 1), "fail", "05", "06", 2, ""}});
    }
    store->Finish(key, "2026-12-18T10:00:00Z", "fail");

    const std::vector<results::RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, "fail");
    ASSERT_EQ(runs[0].tests.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(runs[0].tests[i].name, "test " + std::to_string(i));
        EXPECT_EQ(runs[0].tests[i].outcome, i % 2 == 0 ? "pass" : "fail");
    }
}

// Through the writer that stores tests while the run goes on.
TEST_P(RecordTest, ARunOfManyTestsIsOnRecordWholeAndInOrder) {
    constexpr int kTests = 700;
    std::string script = "write 1 digit0 05\n";
    for (int i = 0; i < kTests; ++i) {
        // Read 500 expects 06 where 05 was written. The failure sits in the middle, so the 199
        // reads after it also show that a failed test does not end the run.
        script += "read 1 digit0 == " + std::string(i == 500 ? "06" : "05") + "   # read " +
                  std::to_string(i) + "\n";
    }
    EXPECT_EQ(Record({"--unit", "SN-1"}, script), cli::kStatusExpectationFailed) << err.str();

    const std::vector<results::RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, "fail");
    ASSERT_EQ(runs[0].tests.size(), static_cast<std::size_t>(kTests));
    for (int i = 0; i < kTests; ++i) {
        const results::TestRecord& test = runs[0].tests[i];
        ASSERT_EQ(test.name, "read " + std::to_string(i));
        ASSERT_EQ(test.line, i + 2);
        ASSERT_EQ(test.outcome, i == 500 ? "fail" : "pass") << test.name;
    }
}

TEST_P(RecordTest, AStoreOfANewerKldctlIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(Record({"--unit", "SN-1"}, kPassing), cli::kStatusDone) << err.str();
    // Changes the version number alone. The tables keep their known form, so only the number can
    // be the ground for refusing the store.
    Sql("UPDATE store_version SET version = 99");
    // Forgets the traffic of the first run, so that the empty event list below speaks for the
    // refused run alone.
    port.Clear();
    EXPECT_EQ(Record({"--unit", "SN-2"}, kPassing), cli::kStatusPortFailed);
    EXPECT_NE(err.str().find("was made by a newer kldctl (its tables are of version 99, this "
                             "kldctl knows 1); it is left as it is."),
              std::string::npos)
        << err.str();
    EXPECT_NE(out.str().find("Bail out! "), std::string::npos);
    EXPECT_TRUE(port.Events().empty());
    EXPECT_EQ(Sql("SELECT version FROM store_version"), "99\n");
    // Only SN-1's run is there: the refused run added none of its own.
    EXPECT_EQ(Sql("SELECT count(*) FROM runs"), "1\n");
}

TEST_P(RecordTest, EightStationsRecordAtOnceAndEveryRunIsOnRecordWhole) {
    std::string script;
    for (int i = 0; i < 40; ++i) {
        script += "read 1 test == 00   # check " + std::to_string(i) + "\n";
    }
    // The stream is a temporary, closed at the end of this statement, so the script is whole on
    // disk before a station opens it.
    std::ofstream(folder / "board.kld") << script;
    std::vector<pid_t> stations;
    // All eight are started before the first is waited for, so that their runs can overlap in the
    // store.
    for (int i = 0; i < 8; ++i) {
        stations.push_back(Start(
            Program({"--port", "sim", "--unit", "U-" + std::to_string(i), "run", "board.kld"}),
            folder));
    }
    for (const pid_t station : stations) {
        ASSERT_GT(station, 0);
        EXPECT_EQ(ExitStatus(station), cli::kStatusDone);
    }
    const std::vector<results::RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 8u);
    std::set<std::string> units;
    for (const results::RunRecord& run : runs) {
        units.insert(run.unit);
        EXPECT_EQ(run.outcome, "pass") << run.unit;
        ASSERT_EQ(run.tests.size(), 40u) << run.unit;
        for (int i = 0; i < 40; ++i) {
            // Checks order as well as number: a test that landed in another station's run would
            // shift the names here.
            EXPECT_EQ(run.tests[i].name, "check " + std::to_string(i)) << run.unit;
        }
    }
    // Eight runs alone could still be one unit twice and another missing. Eight different units
    // rule that out.
    EXPECT_EQ(units.size(), 8u);
}

TEST_P(RecordTest, SigtermDuringAStreamLeavesTheRunOnRecordAsInterrupted) {
    std::ofstream(folder / "soak.kld") << "read 1 test == 00   # test off\nstream 600\n";
    const pid_t station =
        Start(Program({"--port", "sim", "--unit", "SN-5", "run", "soak.kld"}), folder);
    ASSERT_GT(station, 0);
    // The run is on record before its first frame; the signal comes once it is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // If the run does not show up within a minute, the loop ends and the signal is sent all the
    // same, so the child is still ended and collected and the test does not hang.
    while (Runs().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(station, SIGTERM);
    EXPECT_EQ(ExitStatus(station), cli::kStatusInterrupted);
    const std::vector<results::RunRecord> runs = Runs();
    // Still one run: the interruption completes the record that was there before the signal and
    // does not add a second.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].unit, "SN-5");
    EXPECT_EQ(runs[0].outcome, "interrupted");
    EXPECT_FALSE(runs[0].ended.empty());
}

}  // namespace
}  // namespace kld::testing
