/*
 * Runs the port-text parser over tables of good and bad texts, and checks the help that lists the
 * accepted forms. A good text is reduced to a single string, the port choice or the adapter's
 * name, and compared with the expected one; a bad text must throw std::invalid_argument with a
 * message that quotes it, gives the reason and shows the forms. The options of the simulated chain
 * do not appear in that string, so a separate test reads them from the request itself.
 */
#include "ports/port_request.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kld {
namespace {

// What a request asks for, written as one text: the port choice, or the adapter's name.
std::string Asked(const PortRequest& request) {
    // An adapter takes precedence over the choice, which must then still be Auto. The check is
    // non-fatal, so the name is returned and compared even when it fails.
    if (request.adapter) {
        EXPECT_EQ(request.choice, PortMode::Auto) << "an adapter replaces the choice";
        return request.adapter->name;
    }
    switch (request.choice) {
        case PortMode::Auto:
            return "auto";
        case PortMode::Sim:
            return "sim";
        case PortMode::Lpt:
            return "lpt";
    }
    // Reached only if the choice holds a value that none of the cases names; the text matches no
    // expected result, so the test fails visibly.
    return "?";
}

struct GoodCase {
    const char* text;
    // The choice or the adapter asked for, as the bench names it.
    const char* asked;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the text being
// parsed when it prints a parameter, so it must stay in the namespace of its type.
void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.text; }

class PortRequestParse : public ::testing::TestWithParam<GoodCase> {};

// The adapter's name is written from what was parsed, so it shows every field read.
TEST_P(PortRequestParse, GivesTheChoiceOrTheAdapter) {
    const GoodCase& c = GetParam();
    EXPECT_EQ(Asked(ParsePortRequest(c.text)), c.asked);
}

// Where the two fields differ, the row shows how the name is normalised: ftdi:403:6014 becomes
// ftdi:0403:6014:0, with the vendor padded to four digits and the missing index written as 0, and
// 0x3bc becomes 0x3BC. Device and chip names come back exactly as given, with or without /dev/.
INSTANTIATE_TEST_SUITE_P(
    Values, PortRequestParse,
    ::testing::Values(GoodCase{"auto", "auto"}, GoodCase{"sim", "sim"}, GoodCase{"lpt", "lpt"},
                      GoodCase{"lpt:/dev/parport1", "lpt:/dev/parport1"},
                      GoodCase{"lpt:parport2", "lpt:parport2"},
                      GoodCase{"lpt:0xE010", "lpt:0xE010"}, GoodCase{"lpt:0x3bc", "lpt:0x3BC"},
                      GoodCase{"ftdi", "ftdi"}, GoodCase{"ftdi:A50285BI", "ftdi:A50285BI"},
                      GoodCase{"ftdi:0403:6014", "ftdi:0403:6014:0"},
                      GoodCase{"ftdi:0x0403:0x6010:1", "ftdi:0403:6010:1"},
                      GoodCase{"ftdi:403:6014", "ftdi:0403:6014:0"}, GoodCase{"gpio", "gpio"},
                      GoodCase{"gpio:gpiochip4:11,8,10,9", "gpio:gpiochip4:11,8,10,9"},
                      GoodCase{"gpio:/dev/gpiochip0:17,27,22,23",
                               "gpio:/dev/gpiochip0:17,27,22,23"},
                      GoodCase{"gpio:0:3,4,5,6", "gpio:0:3,4,5,6"}),
    [](const ::testing::TestParamInfo<GoodCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them
        // unique within the suite. lpt:0xE010 becomes lpt_0xE010; two texts that differ only in
        // punctuation would collide, so a new row must differ in more than that.
        std::string name;
        for (const char ch : std::string(param.param.text)) {
            // The cast matters because std::isalnum is undefined for negative values other than
            // EOF, which a signed char can hold.
            name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
        }
        return name;
    });

// The simulated chain's own wiring rides on the request, whatever the text's order.
TEST(PortRequestSim, CarriesTheChainsWiring) {
    const PortRequest request = ParsePortRequest("sim:dout=open,drivers=5");
    EXPECT_EQ(request.choice, PortMode::Sim);
    EXPECT_FALSE(request.adapter);
    EXPECT_EQ(request.simWiring.drivers, 5);
    EXPECT_TRUE(request.simWiring.doutOpen);
    // An option that was not given stays unset, which is distinct from a break after driver 0.
    EXPECT_FALSE(request.simWiring.brokenAfter);
}

struct BadCase {
    const char* text;
    const char* reason;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.text; }

class PortRequestMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(PortRequestMalformed, IsRefusedWithTheValueTheReasonAndTheForms) {
    const BadCase& c = GetParam();
    try {
        ParsePortRequest(c.text);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        // The forms are demanded whatever kind the text began with, so even a refused lpt: text
        // must show the ftdi and gpio forms. The quotes around the text make the check meaningful
        // for an empty one, which would otherwise be found in any message.
        for (const std::string& mention :
             {"'" + std::string(c.text) + "'", std::string(c.reason),
              std::string("ftdi:VID:PID[:INDEX]"), std::string("gpio:CHIP:CLK,LOAD,DIN,DOUT")}) {
            EXPECT_NE(message.find(mention), std::string::npos) << mention << ": " << message;
        }
    }
}

// Many rows stop one step outside what is accepted: drivers=33 against a top of 32, 0x10000 with
// five digits against four, and 0x0, which is well formed but refused as an address. Kind names
// are case-sensitive, so FTDI is unknown. The positional index is a number, so B is refused there.
INSTANTIATE_TEST_SUITE_P(
    Values, PortRequestMalformed,
    ::testing::Values(
        BadCase{"", "no port kind has that name"}, BadCase{"usb", "no port kind has that name"},
        BadCase{"FTDI", "no port kind has that name"},
        BadCase{"auto:lpt", "auto takes nothing after it"},
        BadCase{"sim:1", "the simulated chain's option \"1\" has no value"},
        BadCase{"sim:drivers=33", "needs a whole number from 1 to 32"},
        BadCase{"sim:colour=red", "\"colour=red\" is not known"},
        BadCase{"sim:drivers=5,drivers=3", "the key 'drivers' is given twice"},
        BadCase{"lpt:", "lpt:/dev/parport1"}, BadCase{"lpt:378", "in hex"},
        BadCase{"lpt:0x", "0x followed by 1 to 4 hex digits"},
        BadCase{"lpt:0x10000", "0x followed by 1 to 4 hex digits"}, BadCase{"lpt:0x0", "not 0"},
        BadCase{"ftdi:", "the serial after ftdi: is empty"},
        BadCase{"ftdi:0403:", "VID:PID in hex"}, BadCase{"ftdi:0403:60g4", "VID:PID in hex"},
        BadCase{"ftdi:0403:6010:B", "counted from 0"},
        BadCase{"ftdi:0403:6010:1:2", "VID:PID in hex"},
        BadCase{"gpio:gpiochip0", "four line offsets"},
        BadCase{"gpio:gpiochip0:11,8,10", "four line offsets"},
        BadCase{"gpio::11,8,10,9", "four line offsets"},
        BadCase{"gpio:gpiochip0:11,8,10,x", "a line offset is a number"},
        BadCase{"gpio:gpiochip0:11,8,10,-9", "a line offset is a number"},
        BadCase{"gpio:gpiochip0:11,8,11,9", "a line of its own"}),
    [](const ::testing::TestParamInfo<BadCase>& param) {
        // Numbered rather than built from the text, since the first row's text is empty and
        // GoogleTest does not allow an empty name. The number is the row's position, counted from
        // 0, so inserting a row renames those after it.
        return "Case" + std::to_string(param.index);
    });

TEST(PortRequestHelp, ListsEveryAdapterKind) {
    const std::string help(AdapterHelp());
    // The blank after ftdi and gpio is part of the search: it finds the bare form, which
    // ftdi:SERIAL or gpio:CHIP would not satisfy.
    for (const char* form :
         {"lpt:DEVICE", "lpt:0xBASE", "ftdi ", "ftdi:SERIAL", "ftdi:VID:PID[:INDEX]", "gpio ",
          "gpio:CHIP:CLK,LOAD,DIN,DOUT", "BCM 11 CLK, 8 LOAD/CS, 10 DIN",
          "D0 CLK, D1 LOAD/CS, D2 DIN, D5 DOUT"}) {
        EXPECT_NE(help.find(form), std::string::npos) << form;
    }
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace kld
