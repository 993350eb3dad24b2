#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "cli/reports.h"
#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

namespace fs = std::filesystem;

// The testcase names of a JUnit report, in order.
std::vector<std::string> JUnitNames(const std::string& xml) {
    static const std::regex kCase(R"#(<testcase classname="[^"]*" name="([^"]*)")#");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kCase);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

struct NotStartedCase {
    std::string what;
    std::vector<std::string> arguments;  // before "--junit FILE run"
    std::string script;                  // the script's file name in the folder; "-": stdin
    std::string content;                 // written to the script file, or given on stdin
    int status;
    std::string kind;    // the error's type in the JUnit report
    std::string reason;  // a piece of the reason both reports give
    bool portMissing = false;
    // The expectations the JUnit report lists as skipped: those of a script that was read.
    int skipped = 0;
};

// A report from an earlier, passing run must never survive a run that could not start, and
// TAP must still have a plan: a consumer that finds none reports a parse error instead. Once
// the script is known, JUnit lists each of its expectations as skipped.
TEST_F(KldctlTest, ARunThatCannotStartStillReportsWhyAndReplacesAnEarlierReport) {
    fs::create_directory(folder / "a-folder");
    const std::vector<NotStartedCase> cases = {
        {"script fault",
         {"--port", "sim"},
         "board.kld",
         "write 1 digit9 00\nread 1 test == 00\n",
         cli::kStatusUsage,
         "script",
         "board.kld:1: unknown register \"digit9\"",
         false,
         1},
        {"port",
         {"--port", "lpt"},
         "board.kld",
         "read 1 test == 00\nread 1 test == 00\n",
         cli::kStatusPortFailed,
         "port",
         "no parallel port at 378h",
         true,
         2},
        {"bad option",
         {"--lpt", "3"},
         "board.kld",
         "read 1 test == 00\n",
         cli::kStatusUsage,
         "usage",
         "--lpt takes 1 (378h) or 2 (278h)"},
        {"missing script",
         {"--port", "sim"},
         "missing.kld",
         "",
         cli::kStatusUsage,
         "usage",
         "cannot be read"},
        {"folder", {"--port", "sim"}, "a-folder", "", cli::kStatusUsage, "usage", "is a folder"},
    };
    const fs::path report = folder / "report.xml";
    for (const NotStartedCase& c : cases) {
        ports.probe = {c.portMissing ? PortAvailability::Availability::Absent
                                     : PortAvailability::Availability::Usable,
                       c.portMissing ? "LPT1 (378h) cannot be used: the system lists no "
                                       "parallel port at 378h."
                                     : ""};
        std::ofstream(report) << "<testsuite tests=\"1\" failures=\"0\"><testcase name=\"old\"/>"
                                 "</testsuite>\n";
        if (c.script != "-" && !c.content.empty()) {
            std::ofstream(folder / c.script) << c.content;
        }
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--junit", report.string(), "run",
                                           c.script == "-" ? "-" : (folder / c.script).string()});
        EXPECT_EQ(Kldctl(arguments, c.script == "-" ? c.content : ""), c.status) << c.what;
        const std::string tap = out.str();
        EXPECT_TRUE(std::regex_search(tap, std::regex("^TAP version 13\n1\\.\\.\\d+\nBail out! ")))
            << c.what << ": " << tap;
        EXPECT_NE(tap.find(c.reason), std::string::npos) << c.what << ": " << tap;
        EXPECT_TRUE(tap.ends_with("\n")) << c.what;
        const std::string xml = ReadFile(report);
        EXPECT_EQ(xml.find("name=\"old\""), std::string::npos) << c.what;
        EXPECT_NE(xml.find("<testsuites name=\"kldctl\" tests=\"" + std::to_string(c.skipped + 1) +
                           "\" failures=\"0\" errors=\"1\" skipped=\"" + std::to_string(c.skipped) +
                           "\""),
                  std::string::npos)
            << c.what << ": " << xml;
        EXPECT_EQ(JUnitNames(xml).size(), static_cast<std::size_t>(c.skipped + 1)) << xml;
        EXPECT_NE(xml.find("name=\"run\" time=\"0.000000\">\n      <error type=\"" + c.kind +
                           "\" message=\"the run did not start: "),
                  std::string::npos)
            << c.what << ": " << xml;
        EXPECT_NE(xml.find(cli::XmlEscaped(c.reason)), std::string::npos) << c.what << ": " << xml;
        EXPECT_NE(err.str().find("kldctl: "), std::string::npos) << c.what;
    }
    EXPECT_TRUE(port.Events().empty());
}

// The plan counts the expectations a port failure kept from running, so the consumer sees
// how many were missed.
TEST_F(KldctlTest, APortThatCannotBeOpenedKeepsThePlanOfTheScript) {
    ports.probe = {PortAvailability::Availability::Absent, "LPT1 (378h) cannot be used."};
    EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, "read 1 test == 00\nread 1 test == 01\n"),
              cli::kStatusPortFailed);
    EXPECT_EQ(out.str(), "TAP version 13\n1..2\nBail out! LPT1 (378h) cannot be used.\n");
}

const std::string kNamedScript =
    "write 1 digit0 3F\n"
    "read 1 digit0 == 3F   # digit 0 lit\n"
    "read 1 digit0 == 3F\n"
    "read 1 test == 00\n"
    "read 1 digit0 == 3F\n"
    "display 1 == \"        \"   # shut down: dark\n";

// CI servers keep a test's history by its name: inserting lines must not rename the tests
// below them, and TAP and JUnit must name the same tests.
TEST_F(KldctlTest, TestNamesComeFromLabelsOrTheCommandAndSurviveInsertedLines) {
    const std::string report = InFolder("r.xml");
    ASSERT_EQ(Kldctl({"--port", "sim", "--junit", report, "run", "-"}, kNamedScript),
              cli::kStatusDone)
        << out.str();
    const std::vector<std::string> names = TapNames(out.str());
    EXPECT_EQ(names,
              (std::vector<std::string>{"digit 0 lit", "read 1 digit0 == 3F", "read 1 test == 00",
                                        "read 1 digit0 == 3F (2)", "shut down: dark"}));
    std::vector<std::string> xmlNames = JUnitNames(ReadFile(report));
    EXPECT_EQ(xmlNames, names);

    ASSERT_EQ(Kldctl({"--port", "sim", "--junit", report, "run", "-"},
                     "# the same board, two lines longer\n\n" + kNamedScript),
              cli::kStatusDone);
    EXPECT_EQ(TapNames(out.str()), names);
    EXPECT_EQ(JUnitNames(ReadFile(report)), names);
}

// A repeat takes a number no test of the script has, and no test takes the name of a
// report's own case (why a run did not finish, the capture's test), so that no two tests
// of a report share a name.
TEST_F(KldctlTest, NoTwoTestsOfAReportShareAName) {
    const std::string script =
        "read 1 test == 00   # dup\n"
        "read 1 test == 00   # dup\n"
        "read 1 test == 00   # dup (2)\n"
        "read 1 test == 00   # run\n"
        "read 1 test == 00   # capture\n"
        "read 1 test == 00\n"
        "read 1 test == 00   # read 1 test == 00 (2)\n"
        "read 1 test == 00\n"
        "read 1 test == 00   # run\n"
        "stream 60\n";
    const std::vector<std::string> names = {"dup",
                                            "dup (3)",
                                            "dup (2)",
                                            "run (2)",
                                            "capture (2)",
                                            "read 1 test == 00",
                                            "read 1 test == 00 (2)",
                                            "read 1 test == 00 (3)",
                                            "run (3)"};
    // Stopped during the stream, after every test: the JUnit report adds its case "run".
    int asked = 0;
    environment.stopReason = [&asked] { return ++asked >= 2000 ? "interrupted by SIGTERM" : ""; };
    const std::string report = InFolder("r.xml");
    std::vector<std::string_view> arguments = {"--port", "sim", "--junit", report, "run", "-"};
    std::istringstream in(script);
    ASSERT_EQ(cli::Run(arguments, in, out, err, &ports, SettingsFile(), environment),
              cli::kStatusInterrupted)
        << out.str();
    EXPECT_EQ(TapNames(out.str()), names);
    std::vector<std::string> withRun = names;
    withRun.push_back("run");
    EXPECT_EQ(JUnitNames(ReadFile(report)), withRun);
}

TEST_F(KldctlTest, TheJUnitClassnameHasNoDots) {
    struct Case {
        std::string script;
        std::string classname;
    };
    const std::vector<Case> cases = {
        {"board-test.kld", "board-test"},
        {"tests/line.2.board.kld", "line_2_board"},
        {"v1.2/board", "board"},
        {"<stdin>", "stdin"},
        {".kld", "_kld"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::JUnitClassName(c.script), c.classname) << c.script;
    }
}

// A failing run's JUnit report as a CI server reads it: counts on both levels, a time on
// every case and what the reads and the stream printed.
TEST_F(KldctlTest, JUnitHasTimesHostAndWhatTheRunPrinted) {
    std::ofstream(InFolder("board.v2.kld")) << "read 1 intensity\nstream 0.01\nread 1 test == 01\n";
    const std::string report = InFolder("r.xml");
    environment.hostname = "station-7";
    const std::string script = InFolder("board.v2.kld");
    std::vector<std::string_view> arguments = {"--port", "sim", "--junit", report, "run", script};
    std::istringstream in;
    EXPECT_EQ(cli::Run(arguments, in, out, err, &ports, SettingsFile(), environment),
              cli::kStatusExpectationFailed);
    const std::string xml = ReadFile(report);
    EXPECT_TRUE(std::regex_search(
        xml,
        std::regex(
            " timestamp=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\" hostname=\"station-7\"")))
        << xml;
    EXPECT_TRUE(
        std::regex_search(xml, std::regex("<testcase classname=\"board_v2\" "
                                          "name=\"read 1 test == 01\" time=\"\\d+\\.\\d{6}\">")))
        << xml;
    EXPECT_NE(StableJUnit(xml).find("<system-out>line 1: read 1 intensity: 00\n"
                                    "line 2: stream 0.01: FRAMES\n</system-out>"),
              std::string::npos)
        << xml;
}

}  // namespace
}  // namespace kld::testing
