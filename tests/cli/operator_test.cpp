#include "cli/operator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

// The person at a terminal of the test's: each line read is the next one typed, or the
// terminal closes (Ctrl-D) when a line is nothing or none is left; what kldctl wrote there
// is kept.
struct Desk {
    std::vector<std::optional<std::string>> typed;
    std::size_t next = 0;
    std::string shown;
    int opened = 0;
};

class DeskTerminal final : public cli::Terminal {
public:
    explicit DeskTerminal(Desk& desk) : desk_(desk) {}
    void Write(std::string_view text) override { desk_.shown += text; }
    std::optional<std::string> ReadLine(const std::function<bool()>& goOn) override {
        if (!goOn() || desk_.next == desk_.typed.size()) {
            return std::nullopt;
        }
        return desk_.typed[desk_.next++];
    }

private:
    Desk& desk_;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class OperatorTest : public KldctlTest {
protected:
    void AtDesk(std::vector<std::optional<std::string>> typed) {
        desk = {std::move(typed), 0, {}, 0};
        environment.openTerminal = [this] {
            ++desk.opened;
            return std::make_unique<DeskTerminal>(desk);
        };
    }
    Desk desk;
};

// A module shown, then the operator's verdict on it.
const std::string kModuleScript =
    "write 1 digit0 3F\n"
    "read 1 digit0 == 3F\n"
    "write 1 intensity 0F\n"
    "pattern all 0\n"
    "ask \"Do all segments light?\"\n";

// Frames of the script: the write, the read (two), then one write and the pattern's 20
// (one step of 12, 8 to end) for every showing of what follows the read.
constexpr std::uint64_t kLatchesBefore = 3;
constexpr std::uint64_t kLatchesShown = 21;

const std::string kPrompt = "Do all segments light? [y/n/r] ";
const std::string kPatternNote =
    "# Pattern all overwrote the display test, decode mode, scan limit, all eight digits and "
    "shutdown of every driver; every digit is dark (00) now, the intensity as it was.\n";

struct AskCase {
    const char* name;
    std::vector<std::optional<std::string>> typed;
    int status;
    std::string verdict;  // the TAP after the read's test and the pattern's note
    int prompts;
    int showings;  // how often the lines since the read were sent
};

// y passes, n fails, r shows the module again and asks again, Enter alone asks again,
// anything else asks again with a hint, and a terminal that closes leaves it skipped.
TEST_F(OperatorTest, TheAnswerAtTheTerminalIsTheVerdict) {
    const std::vector<AskCase> cases = {
        {"yes",
         {"y"},
         cli::kStatusDone,
         "ok 2 - Do all segments light?\n"
         "# line 5: ask \"Do all segments light?\": answered yes at the terminal\n",
         1,
         1},
        {"no",
         {"no"},
         cli::kStatusExpectationFailed,
         "not ok 2 - Do all segments light?\n"
         "# line 5: ask \"Do all segments light?\": answered no at the terminal\n"
         "# line 5: ask \"Do all segments light?\": expected yes, got no\n",
         1,
         1},
        {"repeat, then yes",
         {"r", "Y"},
         cli::kStatusDone,
         kPatternNote + "ok 2 - Do all segments light?\n"
                        "# line 5: ask \"Do all segments light?\": answered yes at the terminal\n",
         2,
         2},
        {"enter and a stray word ask again",
         {"", "maybe", "  yes "},
         cli::kStatusDone,
         "ok 2 - Do all segments light?\n"
         "# line 5: ask \"Do all segments light?\": answered yes at the terminal\n",
         3,
         1},
        {"the terminal closes",
         {std::nullopt},
         cli::kStatusDone,
         "ok 2 - Do all segments light? # SKIP no answer: the terminal closed\n",
         1,
         1},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        AtDesk(c.typed);
        const std::uint64_t latches = chain.LatchCount();
        EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, kModuleScript), c.status) << err.str();
        EXPECT_EQ(out.str(),
                  "TAP version 13\n1..2\nok 1 - read 1 digit0 == 3F\n" + kPatternNote + c.verdict);
        EXPECT_EQ(static_cast<int>(Count(desk.shown, kPrompt)), c.prompts) << desk.shown;
        EXPECT_EQ(Count(desk.shown, "Type y if it does, n if it does not, or r to see it again."),
                  c.typed.size() == 3 ? 1u : 0u)
            << desk.shown;
        EXPECT_EQ(chain.LatchCount() - latches,
                  kLatchesBefore + kLatchesShown * static_cast<std::uint64_t>(c.showings));
        EXPECT_EQ(desk.next, c.typed.size()) << "every line typed was read";
        EXPECT_EQ(err.str(), "");
    }
}

// The same script on the simulated chain and on a port: display is checked against the
// simulated display, or asked of the operator, and show says what it can only do there.
TEST_F(OperatorTest, DisplayAndShowRunOnEveryPort) {
    const std::string script =
        "write 1 test 01\n"
        "show\n"
        "display 1 == \"8.8.8.8.8.8.8.8.\"   # all lit\n";
    AtDesk({"y"});
    EXPECT_EQ(Kldctl({"--port", "sim", "run", "-"}, script), cli::kStatusDone) << err.str();
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..1\n"
              "# driver 1: digits 00 00 00 00 00 00 00 00 decode 00 intensity 00 scan-limit 00 "
              "shutdown 00 test 01 display \"8.8.8.8.8.8.8.8.\"\n"
              "ok 1 - all lit\n");
    EXPECT_EQ(desk.opened, 0) << "nothing is asked on the simulated chain";

    EXPECT_EQ(Kldctl({"--port", "lpt", "run", "-"}, script), cli::kStatusDone) << err.str();
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..1\n"
              "# line 2: show: only the simulated chain can be shown; the script goes on\n"
              "ok 1 - all lit\n"
              "# line 3: display 1 == \"8.8.8.8.8.8.8.8.\": answered yes at the terminal\n");
    EXPECT_EQ(desk.shown, "Does driver 1 show \"8.8.8.8.8.8.8.8.\"? [y/n/r] ");
    EXPECT_EQ(chain.driver(1).Registers().displayTest, 0x01);
}

// In CI there is nobody to ask: each question is skipped with the reason, said once on
// stderr with the way out, and the run passes on what it could check.
TEST_F(OperatorTest, WithoutATerminalEveryQuestionIsSkipped) {
    const std::string report = InFolder("r.xml");
    environment.openTerminal = [] { return std::unique_ptr<cli::Terminal>(); };
    EXPECT_EQ(Kldctl({"--port", "lpt", "--junit", report, "run", "-"},
                     "ask \"Is the module seated?\"\ndisplay 1 == \"8\"  # eight\n"),
              cli::kStatusDone);
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..2\n"
              "ok 1 - Is the module seated? # SKIP no operator to answer\n"
              "ok 2 - eight # SKIP no operator to answer\n");
    EXPECT_EQ(err.str(),
              "kldctl: there is no terminal to ask the operator on: every question is skipped. "
              "Run kldctl from a terminal, or give --answer yes or --answer no to answer them "
              "all.\n");
    const std::string xml = StableJUnit(ReadFile(report));
    EXPECT_NE(xml.find("tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"2\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"stdin\" name=\"eight\" time=\"T\">\n"
                       "      <skipped message=\"no operator to answer\"/>"),
              std::string::npos)
        << xml;
}

// --answer answers without opening the terminal, and the reports say who answered.
TEST_F(OperatorTest, AnswerOptionAnswersEveryQuestionWithoutAsking) {
    const std::string report = InFolder("r.xml");
    for (const std::string answer : {"yes", "no"}) {
        SCOPED_TRACE(answer);
        AtDesk({"y"});
        EXPECT_EQ(Kldctl({"--port", "lpt", "--answer", answer, "--junit", report, "run", "-"},
                         "ask \"Is it lit?\"\n"),
                  answer == "yes" ? cli::kStatusDone : cli::kStatusExpectationFailed);
        EXPECT_EQ(desk.opened, 0);
        EXPECT_NE(out.str().find("# line 1: ask \"Is it lit?\": answered " + answer +
                                 " by --answer " + answer + "\n"),
                  std::string::npos)
            << out.str();
        const std::string xml = ReadFile(report);
        EXPECT_NE(xml.find("line 1: ask &quot;Is it lit?&quot;: answered " + answer +
                           " by --answer " + answer),
                  std::string::npos)
            << xml;
        EXPECT_EQ(xml.find("failures=\"1\"") != std::string::npos, answer == "no") << xml;
    }
}

// A stop request while the question waits ends the run there, the question unanswered.
TEST_F(OperatorTest, AStopRequestEndsTheWaitForAnAnswer) {
    const std::string report = InFolder("r.xml");
    AtDesk({"y"});
    environment.stopReason = [this] { return desk.shown.empty() ? "" : "interrupted by SIGINT"; };
    EXPECT_EQ(Kldctl({"--port", "lpt", "--junit", report, "run", "-"},
                     "ask \"Is it lit?\"\nread 1 test == 00\n"),
              cli::kStatusInterrupted);
    EXPECT_EQ(
        out.str(),
        "TAP version 13\n1..2\nBail out! line 1: ask \"Is it lit?\": interrupted by SIGINT\n");
    EXPECT_EQ(desk.next, 0u) << "no answer was taken";
    const std::string xml = ReadFile(report);
    EXPECT_NE(xml.find("skipped=\"2\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<error type=\"interrupted\""), std::string::npos) << xml;
}

TEST_F(OperatorTest, AMalformedQuestionIsAScriptFault) {
    ExpectRefusedBeforeAFrame({
        {{"run", "-"}, "ask Is it lit?\n", "<stdin>:1: expected ask \"QUESTION\""},
        {{"run", "-"},
         "ask lit\n",
         "<stdin>:1: the question must be in double quotes: ask \"QUESTION\""},
        {{"run", "-"}, "ask \"\"\n", "<stdin>:1: the question is empty"},
    });
}

}  // namespace
}  // namespace kld::testing
