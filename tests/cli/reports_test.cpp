/*
 * Runs small scripts through kldctl on a simulated chain and compares the reports with the
 * expected text: TAP on standard output and the JUnit file. One script with met and unmet
 * expectations goes through both formats, so the two can be compared test by test. Further cases
 * cover a script that passes, one with nothing to check, the register dump of show and the text a
 * display reads as. The last test calls the XML escaping directly, with bytes that a report has to
 * carry or replace.
 */
#include "cli/reports.h"

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/kldctl_fixture.h"
#include "tests/support/file_text.h"

namespace kld::testing {
namespace {

const std::string kBoardTest =
    "drivers 3\n"
    "write all shutdown 01\n"
    "write 2 digit0 3F\n"
    "read 2 digit0 == 3F        # digit 0 of driver 2\n"
    "read 3 intensity\n"
    "write all decode FF\n"
    "write all scan-limit 07\n"
    "display 2 == \"0000000 \"\n"
    "read 1 test == 01          # display test on\n"
    "display 3 == \"<&'#>\"\n";

TEST_F(KldctlTest, EachExpectationIsATapTestAndFailuresSayWhatCameBack) {
    EXPECT_EQ(Kldctl({"--port", "sim", "run", "-"}, kBoardTest), cli::kStatusExpectationFailed);
    // In a test's name # is written as \#, because a bare one would start a TAP directive such as
    // SKIP. The diagnostic lines keep it as it is.
    EXPECT_EQ(out.str(),
              "TAP version 13\n"
              "1..4\n"
              "ok 1 - digit 0 of driver 2\n"
              "# line 5: read 3 intensity: 00\n"
              "ok 2 - display 2 == \"0000000 \"\n"
              "not ok 3 - display test on\n"
              "# line 9: read 1 test == 01: expected 01, got 00\n"
              "not ok 4 - display 3 == \"<&'\\#>\"\n"
              "# line 10: display 3 == \"<&'#>\": expected \"<&'#>\", got \"00000000\"\n");
    EXPECT_EQ(err.str(), "");
}

// A failure's message and text name the line and the command as written, then what was
// expected and what came back, so a CI server's failure page alone leads to the line.
TEST_F(KldctlTest, JUnitReportHasOneCasePerExpectationWithExpectedAndGot) {
    const std::string report = InFolder("results.xml");
    EXPECT_EQ(Kldctl({"--port", "sim", "--junit", report, "run", "-"}, kBoardTest),
              cli::kStatusExpectationFailed);
    // StableJUnit puts T in place of times and time stamps, which differ between runs, so the
    // whole file can be compared.
    EXPECT_EQ(StableJUnit(FileText(report)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"kldctl\" tests=\"4\" failures=\"2\" errors=\"0\" skipped=\"0\" "
              "time=\"T\">\n"
              "  <testsuite name=\"&lt;stdin&gt;\" tests=\"4\" failures=\"2\" errors=\"0\" "
              "skipped=\"0\" time=\"T\" timestamp=\"T\" hostname=\"localhost\">\n"
              "    <testcase classname=\"stdin\" name=\"digit 0 of driver 2\" time=\"T\"/>\n"
              "    <testcase classname=\"stdin\" name=\"display 2 == &quot;0000000 &quot;\" "
              "time=\"T\"/>\n"
              "    <testcase classname=\"stdin\" name=\"display test on\" time=\"T\">\n"
              "      <failure type=\"expectation\" message=\"line 9: read 1 test == 01: "
              "expected 01, got 00\">line 9: read 1 test == 01&#10;expected: 01&#10;got: "
              "00</failure>\n"
              "    </testcase>\n"
              "    <testcase classname=\"stdin\" name=\"display 3 == "
              "&quot;&lt;&amp;&apos;#&gt;&quot;\" time=\"T\">\n"
              "      <failure type=\"expectation\" message=\"line 10: display 3 == "
              "&quot;&lt;&amp;&apos;#&gt;&quot;: expected &quot;&lt;&amp;&apos;#&gt;"
              "&quot;, got &quot;00000000&quot;\">line 10: display 3 == "
              "&quot;&lt;&amp;&apos;#&gt;&quot;&#10;expected: &quot;&lt;&amp;&apos;#&gt;&quot;"
              "&#10;got: &quot;00000000&quot;</failure>\n"
              "    </testcase>\n"
              "    <system-out>line 5: read 3 intensity: 00\n</system-out>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

TEST_F(KldctlTest, AScriptWhoseExpectationsAreAllMetEndsWithStatusZero) {
    // The register is written as 0A and expected as 0a: values are compared, not their spelling.
    // Without a # label the command itself, as written, becomes the test's name.
    std::ofstream(InFolder("ok.kld")) << "write 1 intensity 0A\nread 1 intensity == 0a\n";
    const std::string report = InFolder("ok.xml");
    EXPECT_EQ(Kldctl({"--port", "sim", "--junit=" + report, "run", InFolder("ok.kld")}),
              cli::kStatusDone);
    EXPECT_EQ(out.str(), "TAP version 13\n1..1\nok 1 - read 1 intensity == 0a\n");
    EXPECT_NE(StableJUnit(FileText(report))
                  .find("<testsuite name=\"" + InFolder("ok.kld") +
                        "\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"T\""),
              std::string::npos);
}

TEST_F(KldctlTest, AScriptWithoutExpectationsHasAnEmptyPlan) {
    EXPECT_EQ(Kldctl({"--port", "sim", "run", "-"}, "# nothing to check\nwrite 1 test 01\n"),
              cli::kStatusDone);
    // Neither a comment nor a write is a test, so the plan is 1..0 and the status is still done.
    EXPECT_EQ(out.str(), "TAP version 13\n1..0\n");
}

TEST_F(KldctlTest, ShowPrintsEveryDriversRegistersAndDigitsAsDiagnostics) {
    EXPECT_EQ(Kldctl({"--port", "sim", "run", "-"},
                     "drivers 2\nwrite all shutdown 01\nwrite all scan-limit 07\n"
                     "write 2 decode 0F\nwrite 2 digit0 01\nwrite 2 digit1 8A\n"
                     "write 1 intensity 0F\nshow\n"),
              cli::kStatusDone);
    // Digits are listed from digit 7 down to digit 0, as they stand on the display. Decode 0F
    // covers digits 0 to 3 only: digits 3 and 2 hold 00 and read 0, 8A is a dash with its point
    // (bit 7), and 01 reads 1. Digits 7 to 4 are undecoded, and 00 lights nothing there.
    EXPECT_EQ(out.str(),
              "TAP version 13\n1..0\n"
              "# driver 1: digits 00 00 00 00 00 00 00 00 decode 00 intensity 0F scan-limit 07 "
              "shutdown 01 test 00 display \"        \"\n"
              "# driver 2: digits 00 00 00 00 00 00 8A 01 decode 0F intensity 00 scan-limit 07 "
              "shutdown 01 test 00 display \"    00-.1\"\n");
}

struct DisplayCase {
    std::string writes;
    std::string text;
};

// What the display shows, through display expectations that must all be met.
TEST_F(KldctlTest, DisplayTextReadsAsTheDigitsShow) {
    // Takes the driver out of shutdown and scans all eight digits. A case that leaves it out stays
    // dark unless display test is on.
    const std::string lit = "write 1 shutdown 01\nwrite 1 scan-limit 07\n";
    // A point adds a character, so the text can be longer than eight: 82 reads "2." and 8F a blank
    // with a point. With scan-limit 02 only digits 0 to 2 are shown, so the 30 in digit 3 stays
    // dark and 6D, 7E, 5B read 205. Display test lights everything even in shutdown, and the
    // digits come back once it is off.
    const std::vector<DisplayCase> cases = {
        {"", "        "},  // shut down at power-up: every digit dark
        {"write 1 digit0 3F\n", "        "},
        {lit + "write 1 decode FF\nwrite 1 digit7 01\nwrite 1 digit6 82\nwrite 1 digit5 0A\n"
               "write 1 digit4 0B\nwrite 1 digit3 0C\nwrite 1 digit2 0D\nwrite 1 digit1 0E\n"
               "write 1 digit0 8F\n",
         "12.-EHLP ."},
        // Undecoded: a code-B shape reads as its character, any other as its byte.
        {lit + "write 1 digit7 7E\nwrite 1 digit6 B0\nwrite 1 digit5 77\nwrite 1 digit4 80\n",
         "01.{77} .    "},
        {lit + "write 1 scan-limit 02\nwrite 1 digit3 30\nwrite 1 digit2 6D\n"
               "write 1 digit1 7E\nwrite 1 digit0 5B\n",
         "     205"},
        {lit + "write 1 shutdown 00\nwrite 1 digit0 30\n", "        "},
        {"write 1 test 01\n", "8.8.8.8.8.8.8.8."},
        {lit + "write 1 digit0 30\nwrite 1 test 01\nwrite 1 test 00\n", "       1"},
    };
    for (const DisplayCase& c : cases) {
        // The expected text becomes the script's last line, so the exit status alone says whether
        // the display matched. The output is printed only on a mismatch.
        const std::string script = c.writes + "display 1 == \"" + c.text + "\"\n";
        EXPECT_EQ(Kldctl({"--port", "sim", "run", "-"}, script), cli::kStatusDone) << c.text << "\n"
                                                                                   << out.str();
    }
}

struct XmlCase {
    std::string text;
    std::string escaped;  // as an attribute
};

// Whatever bytes a label, a file name, a port text or a host name holds, the report stays
// XML a reader takes: well-formed UTF-8 of XML's characters, everything else escaped as
// messages escape control bytes.
TEST(XmlEscaping, KeepsUtf8AndEscapesWhatXmlCannotCarry) {
    // Some literals are split because a hex escape takes in every hex digit after it: \xBC
    // followed directly by the f of fung would be read as one number. The string with a NUL is
    // given its length, 4, or it would end at the NUL. In a malformed sequence each byte is
    // escaped by itself, so C0 AF becomes \xC0\xAF, while valid characters around it stay.
    const XmlCase cases[] = {
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"tab\there\nline\r", "tab&#9;here&#10;line&#13;"},
        {"pr\xC3\xBC"
         "fung \xE2\x82\xAC \xF0\x9F\x94\x8C \xEF\xBF\xBD \xF4\x8F\xBF\xBD",
         "pr\xC3\xBC"
         "fung \xE2\x82\xAC \xF0\x9F\x94\x8C \xEF\xBF\xBD \xF4\x8F\xBF\xBD"},
        // Controls, C1 ones and DEL too.
        {std::string("nul\0", 4) + "bell\x07 esc\x1B[2J del\x7F csi\xC2\x9B",
         "nul\\x00bell\\x07 esc\\e[2J del\\x7F csi\\xC2\\x9B"},
        // Noncharacters: U+FFFE, U+FFFF, U+FDD0, U+1FFFF.
        {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xB7\x90|\xF0\x9F\xBF\xBF",
         "\\xEF\\xBF\\xBE|\\xEF\\xBF\\xBF|\\xEF\\xB7\\x90|\\xF0\\x9F\\xBF\\xBF"},
        // Surrogates, overlong forms, beyond U+10FFFF, the bytes F5 to FF, cut sequences.
        {"\xED\xA0\x80|\xED\xBF\xBF", "\\xED\\xA0\\x80|\\xED\\xBF\\xBF"},
        {"\xC0\xAF|\xC1\xBF|\xE0\x80\xAF|\xF0\x80\x80\xAF",
         "\\xC0\\xAF|\\xC1\\xBF|\\xE0\\x80\\xAF|\\xF0\\x80\\x80\\xAF"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xF5\x80\x80\x80|\xF8\x88\x80\x80\x80|\xFE\xFF",
         "\\xF5\\x80\\x80\\x80|\\xF8\\x88\\x80\\x80\\x80|\\xFE\\xFF"},
        {"end\xC3", "end\\xC3"},
        {"end\xE2\x82", "end\\xE2\\x82"},
        {"\x80lone", "\\x80lone"},
    };
    for (const XmlCase& c : cases) {
        EXPECT_EQ(cli::XmlEscaped(c.text), c.escaped) << c.escaped;
    }
    // In an element a line feed is itself.
    EXPECT_EQ(cli::XmlEscaped("line\nnext\x1B", false), "line\nnext\\e");
}

}  // namespace
}  // namespace kld::testing
