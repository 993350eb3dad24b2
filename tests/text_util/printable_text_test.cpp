#include "text_util/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kld {
namespace {

struct PrintCase {
    std::string text;
    std::string printed;
};

// What reaches a terminal can neither move its cursor, set its title or colours, nor
// be mistaken for the end of the quoted text.
TEST(PrintableText, EscapesWhatATerminalWouldObey) {
    const PrintCase cases[] = {
        {"write 1 digit0 3F", "write 1 digit0 3F"},
        {"", ""},
        {"bogus\x1B]0;PWNED\a\x1B[31mRED", "bogus\\e]0;PWNED\\x07\\e[31mRED"},
        {"line\r\nnext\ttab", "line\\r\\nnext\\ttab"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7F", "del\\x7F"},
        {"back\\slash \"quoted\"", "back\\\\slash \\\"quoted\\\""},
        // UTF-8 stays as it is; the C1 controls, broken and overlong sequences do not.
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x94\x8C",
         "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x94\x8C"},
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},
        {"\xEF\xBB\xBFwrite", "\xEF\xBB\xBFwrite"},
        {"\xC3", "\\xC3"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xFF\xFE", "\\xFF\\xFE"},
    };
    for (const PrintCase& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.printed) << c.printed;
    }
    EXPECT_EQ(QuotedText("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\"");
}

// A long text is cut at a whole character or escape and says so; a text of exactly the
// limit is not cut.
TEST(PrintableText, CutsLongTextsAtAWholeCharacterWithAMark) {
    EXPECT_EQ(PrintableText(std::string(kPrintableLimit, 'a')), std::string(kPrintableLimit, 'a'));
    EXPECT_EQ(PrintableText(std::string(64 << 20, 'a')),
              std::string(kPrintableLimit, 'a') + std::string(kCutMark));
    EXPECT_EQ(PrintableText("abcd\x1B", 5), "abcd[...]");
    EXPECT_EQ(PrintableText("abcd\x1B", 6), "abcd\\e");
    EXPECT_EQ(PrintableText("abcd\xE2\x82\xAC", 6), "abcd[...]");
    EXPECT_EQ(PrintableText("abcd\xE2\x82\xAC", 7), "abcd\xE2\x82\xAC");
    EXPECT_EQ(QuotedText(std::string(200, '\x01'), 8), "\"\\x01\\x01[...]\"");
}

// A library's message that quotes outside text keeps its own words and quotes; only what
// would drive a terminal or break a line is escaped.
TEST(ControlsEscaped, EscapesControlsAndLeavesTheRestOfTheMessage) {
    const PrintCase cases[] = {
        {"The port 'usb\x1B[31m' is not understood", "The port 'usb\\e[31m' is not understood"},
        {"\"quoted\" and back\\slash", "\"quoted\" and back\\slash"},
        {"cr\r lf\n tab\t bell\x07 del\x7F", "cr\\r lf\\n tab\\t bell\\x07 del\\x7F"},
        {"csi\xC2\x9B"
         "2J",
         "csi\\xC2\\x9B2J"},
        {"Gr\xC3\xBC\xC3\x9F \xFF\xC3", "Gr\xC3\xBC\xC3\x9F \xFF\xC3"},
    };
    for (const PrintCase& c : cases) {
        EXPECT_EQ(ControlsEscaped(c.text), c.printed) << c.printed;
    }
}

}  // namespace
}  // namespace kld
