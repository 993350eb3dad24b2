// The record in a station's SQLite file, and what names the unit: --unit, --unit ask on a
// terminal and without one, the TAP comment and the JUnit properties; a store that cannot
// be reached, and a disk that fills during a run.
#include <sys/mount.h>

#include <barrier>
#include <cerrno>
#include <cstring>
#include <thread>

#include "results/sha256.h"
#include "results/sqlite_store.h"
#include "tests/cli/program_fixture.h"
#include "tests/cli/record_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/terminal_run.h"

namespace kld::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(SQLite, RecordTest, ::testing::Values("sqlite"));

const std::string kScript = "write 1 digit0 05\nread 1 digit0 == 05   # digit 0 reads back\n";

TEST_F(KldctlTest, AUnitThatIsNoSerialIsRefusedBeforeAFrame) {
    ExpectRefusedBeforeAFrame({
        {{"--unit", "", "run", "-"}, kScript, "--unit needs a value"},
        {{"--unit",
          "SN\x07"
          "1",
          "run", "-"},
         kScript,
         "holds a character that is not printable"},
        {{"--unit", "SN\xff", "run", "-"}, kScript, "holds a character that is not printable"},
        {{"--unit", std::string(65, '7'), "run", "-"},
         kScript,
         "is 65 characters long; a unit is 1 to 64"},
        {{"--unit", "ask", "run", "-"},
         kScript,
         "--unit ask asks on the terminal that controls kldctl, and there is none"},
        {{"--unit", "SN-1", "write", "1", "digit0", "05"}, "", "--unit names the unit"},
        {{"--format", "json", "run", "-"}, kScript, "--format says how history and yield"},
    });
    // 64 characters, not all of them ASCII, name a unit.
    std::string longest;
    for (int i = 0; i < 32; ++i) {
        longest += i % 2 == 0 ? "7" : "\xc3\xa9";
    }
    longest += std::string(32, 'A');
    EXPECT_EQ(Kldctl({"--port", "lpt", "--unit", longest, "run", "-"}, kScript), 0) << err.str();
    EXPECT_TRUE(out.str().starts_with("TAP version 13\n# unit: " + longest + "\n1..1\n"));
}

TEST_F(KldctlTest, TheJUnitReportNamesTheUnitStationScriptAndPort) {
    environment.hostname = "station-7";
    const std::string report = InFolder("r.xml");
    ASSERT_EQ(Kldctl({"--port", "lpt", "--unit", "SN<1>", "--junit", report, "run", "-"}, kScript),
              0);
    EXPECT_NE(ReadFile(report).find("hostname=\"station-7\">\n"
                                    "    <properties>\n"
                                    "      <property name=\"unit\" value=\"SN&lt;1&gt;\"/>\n"
                                    "      <property name=\"station\" value=\"station-7\"/>\n"
                                    "      <property name=\"script\" value=\"&lt;stdin&gt;\"/>\n"
                                    "      <property name=\"port\" value=\"lpt LPT1 378h\"/>\n"
                                    "    </properties>\n    <testcase "),
              std::string::npos)
        << ReadFile(report);
    // Without a unit the report is as it always was.
    ASSERT_EQ(Kldctl({"--port", "lpt", "--junit", report, "run", "-"}, kScript), 0);
    EXPECT_EQ(ReadFile(report).find("<properties>"), std::string::npos);
}

TEST_F(KldctlTest, AStoreThatCannotBeReachedEndsTheRunWithStatusThreeBeforeAFrame) {
    std::filesystem::create_directories(folder / "a-folder");
    const struct {
        std::string results;
        std::string says;
    } cases[] = {
        {InFolder("missing/results.sqlite"),
         "cannot be opened: unable to open database file. "
         "Give --results a SQLite file in a folder you may "
         "write"},
        {InFolder("a-folder"), "cannot be"},
        {"postgresql://line:s3cret@127.0.0.1:1/tests?password=s3cret&connect_timeout=5",
         "the PostgreSQL database postgresql://line@127.0.0.1:1/tests?connect_timeout=5 cannot "
         "be reached: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.results);
        const std::string report = InFolder("r.xml");
        EXPECT_EQ(Kldctl({"--port", "lpt", "--results", c.results, "--junit", report, "run", "-"},
                         kScript),
                  cli::kStatusPortFailed);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("s3cret"), std::string::npos) << err.str();
        EXPECT_NE(out.str().find("Bail out! "), std::string::npos) << out.str();
        EXPECT_NE(ReadFile(report).find("<error type=\"store\""), std::string::npos);
        EXPECT_EQ(ReadFile(report).find("s3cret"), std::string::npos);
    }
    EXPECT_TRUE(port.Events().empty());
}

TEST_F(KldctlTest, ADiskThatFillsDuringTheRunEndsItAsAPortFailureDoes) {
    const std::filesystem::path small = folder / "small";
    std::filesystem::create_directories(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=96k") != 0) {
        GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
    }
    std::string script;
    for (int i = 0; i < 5000; ++i) {
        script +=
            "read 1 test == 00   # check " + std::to_string(i) + " " + std::string(150, 'x') + "\n";
    }
    const int status =
        Kldctl({"--port", "lpt", "--results", (small / "r.sqlite").string(), "run", "-"}, script);
    const std::string tap = out.str();
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(status, cli::kStatusPortFailed);
    EXPECT_NE(err.str().find("r.sqlite could not record the tests: database or disk is full"),
              std::string::npos)
        << err.str();
    EXPECT_NE(tap.find("Bail out! line "), std::string::npos);
    EXPECT_NE(tap.find("could not record the tests: database or disk is full"), std::string::npos);
    // Nothing more was sent once the store was lost.
    EXPECT_LT(TapNames(tap).size(), 5000u);
}

// The first stations on a new file all turn it to WAL at once, and none of them is refused
// the store for it.
TEST_F(KldctlTest, StationsOpeningANewFileAtOnceAllGetTheStore) {
    constexpr int kStations = 8;
    for (int round = 0; round < 50; ++round) {
        const std::string file = InFolder("new-" + std::to_string(round) + ".sqlite");
        std::barrier start(kStations);
        std::vector<std::string> refusals(kStations);
        std::vector<std::thread> stations;
        for (int i = 0; i < kStations; ++i) {
            stations.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    results::OpenSqliteStore(file);
                } catch (const results::StoreError& error) {
                    refusals[i] = error.what();
                }
            });
        }
        for (std::thread& station : stations) {
            station.join();
        }
        for (const std::string& refusal : refusals) {
            ASSERT_EQ(refusal, "") << "round " << round;
        }
    }
}

// The script's hash in the record is SHA-256 as sha256sum gives it, across the lengths
// where the padding takes one last block or two.
TEST(ScriptHash, IsTheSha256OfTheScriptsBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& [bytes, hex] : cases) {
        EXPECT_EQ(results::Sha256Hex(bytes), hex) << bytes.size() << " bytes";
    }
}

// Every form of a URI's password is left out of what messages show.
TEST(StoreName, APasswordIsNeverShown) {
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://line:s3cret@db/tests", "postgresql://line@db/tests"},
        {"postgres://line:s3c@ret@db:5433/tests", "postgres://line@db:5433/tests"},
        {"postgresql://db/tests?password=s3cret", "postgresql://db/tests"},
        {"postgresql://db/tests?sslmode=require&password=s3cret&connect_timeout=5",
         "postgresql://db/tests?sslmode=require&connect_timeout=5"},
        {"postgresql://line@db/tests", "postgresql://line@db/tests"},
        {"postgresql://", "postgresql://"},
    };
    for (const auto& [uri, shown] : cases) {
        EXPECT_EQ(results::WithoutPassword(uri), shown);
    }
}

class UnitProgramTest : public ProgramTest {};

TEST_F(UnitProgramTest, UnitAskTakesWhatTheScannerTypesOnTheTerminal) {
    std::ofstream(folder / "board.kld") << kScript;
    const std::vector<std::string> argv = {KLDCTL_PATH, "--port", "sim",      "--unit",
                                           "ask",       "run",    "board.kld"};
    {
        TerminalRun run(argv, folder, "", CurrentEnvironment(), folder);
        ASSERT_TRUE(run.WaitFor("Unit under test (serial number): ")) << run.Screen();
        run.Type("\n");  // Enter alone asks again
        ASSERT_TRUE(run.WaitFor("Unit under test (serial number): ")) << run.Screen();
        run.Type("SCAN-0042\n");
        const ProgramRun done = run.Finish();
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_TRUE(done.out.starts_with("TAP version 13\n# unit: SCAN-0042\n1..1\n")) << done.out;
    }
    const ProgramRun history =
        RunProgram({KLDCTL_PATH, "history"}, folder, "", CurrentEnvironment(), folder);
    EXPECT_NE(history.out.find("  SCAN-0042  "), std::string::npos) << history.out;
    // Without a controlling terminal, as under CI, there is nobody to ask.
    const ProgramRun alone = RunProgram(argv, folder, "", CurrentEnvironment(), folder);
    EXPECT_EQ(alone.status, cli::kStatusUsage);
    EXPECT_NE(alone.err.find("--unit ask asks on the terminal"), std::string::npos) << alone.err;
}

TEST_F(UnitProgramTest, EveryRunIsRecordedInTheStationsStoreByDefault) {
    std::ofstream(folder / "board.kld") << kScript;
    ASSERT_EQ(Shell("--port sim --unit SN-1 run board.kld"), 0) << stderrText;
    ASSERT_EQ(Shell("--port sim --results none --unit SN-2 run board.kld"), 0) << stderrText;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "state/kld-testbench/results.sqlite"));
    ASSERT_EQ(Shell("history --format csv"), 0) << stderrText;
    EXPECT_NE(stdoutText.find(",SN-1,"), std::string::npos) << stdoutText;
    EXPECT_EQ(stdoutText.find(",SN-2,"), std::string::npos) << stdoutText;
}

}  // namespace
}  // namespace kld::testing
