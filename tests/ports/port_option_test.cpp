/*
 * Checks the text form of the port option in both directions: ParsePortOption turns a text into a
 * kind with its device, and PortOptionText writes it back. Good texts are compared through
 * Carried, which flattens the fields that belong to the kind into one string. Bad texts must raise
 * std::invalid_argument with a message that quotes the value, gives the reason and shows the
 * accepted forms. The last tests cover the help text and the kinds that OpenAdapter refuses.
 */
#include "ports/port_option.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kld {
namespace {

using Kind = PortOption::Kind;
using By = FtdiSelection::By;

struct GoodCase {
    const char* text;
    Kind kind;
    // What the option carries, written back as one text.
    std::string carried;
};

void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.text; }

// Joins the fields with "|" so that an empty one stays visible: lpt:0xE010 gives "|57360", an
// empty device and the base in decimal. For Ftdi the first number is the enumerator's value, so
// reordering FtdiSelection::By changes the expected texts. Kinds without a device give an empty
// string.
std::string Carried(const PortOption& option) {
    switch (option.kind) {
        case Kind::LptFixed:
            return option.lpt.device + "|" + std::to_string(option.lpt.base);
        case Kind::Ftdi:
            return std::to_string(static_cast<int>(option.ftdi.by)) + "|" + option.ftdi.serial +
                   "|" + std::to_string(option.ftdi.vendor) + "|" +
                   std::to_string(option.ftdi.product) + "|" + std::to_string(option.ftdi.index);
        case Kind::Gpio:
            return option.gpio.chip + "|" + GpioLinesText(option.gpio);
        default:
            return "";
    }
}

class PortOptionParse : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PortOptionParse, GivesTheKindAndTheDevice) {
    const GoodCase& c = GetParam();
    const PortOption option = ParsePortOption(c.text);
    EXPECT_EQ(option.kind, c.kind);
    EXPECT_EQ(Carried(option), c.carried);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PortOptionParse,
    ::testing::Values(GoodCase{"auto", Kind::Auto, ""}, GoodCase{"sim", Kind::Sim, ""},
                      GoodCase{"lpt", Kind::Lpt, ""},
                      GoodCase{"lpt:/dev/parport1", Kind::LptFixed, "/dev/parport1|0"},
                      GoodCase{"lpt:parport2", Kind::LptFixed, "parport2|0"},
                      GoodCase{"lpt:0xE010", Kind::LptFixed, "|57360"},
                      GoodCase{"lpt:0x3bc", Kind::LptFixed, "|956"},
                      GoodCase{"ftdi", Kind::Ftdi, "0||0|0|0"},
                      GoodCase{"ftdi:A50285BI", Kind::Ftdi, "1|A50285BI|0|0|0"},
                      GoodCase{"ftdi:0403:6014", Kind::Ftdi, "2||1027|24596|0"},
                      GoodCase{"ftdi:0x0403:0x6010:1", Kind::Ftdi, "2||1027|24592|1"},
                      GoodCase{"gpio", Kind::Gpio, "|11,8,10,9"},
                      GoodCase{"gpio:gpiochip4:11,8,10,9", Kind::Gpio, "gpiochip4|11,8,10,9"},
                      GoodCase{"gpio:/dev/gpiochip0:17,27,22,23", Kind::Gpio,
                               "/dev/gpiochip0|17,27,22,23"},
                      GoodCase{"gpio:0:3,4,5,6", Kind::Gpio, "0|3,4,5,6"}),
    [](const ::testing::TestParamInfo<GoodCase>& param) {
        std::string name;
        for (const char ch : std::string(param.param.text)) {
            // GoogleTest accepts only letters, digits and underscores in these names, so
            // lpt:0xE010 becomes lpt_0xE010. Texts that differ in punctuation alone would collide.
            // The cast matters because isalnum is undefined for a negative char.
            name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
        }
        return name;
    });

// The text a option is named by reads back as the same option.
TEST(PortOptionText, NamesTheDeviceAsItIsWritten) {
    for (const char* text :
         {"auto", "sim", "lpt", "lpt:/dev/parport1", "lpt:0xE010", "ftdi", "ftdi:A50285BI",
          "ftdi:0403:6010:1", "gpio", "gpio:gpiochip4:11,8,10,9"}) {
        EXPECT_EQ(PortOptionText(ParsePortOption(text)), text);
    }
    // The written form is a normal one: ids are padded to four digits and the index is spelled
    // out, even when it is 0. A shorter text therefore does not come back letter for letter,
    // though it names the same device.
    EXPECT_EQ(PortOptionText(ParsePortOption("ftdi:403:6014")), "ftdi:0403:6014:0");
}

struct BadCase {
    const char* text;
    const char* reason;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.text; }

class PortOptionMalformed : public ::testing::TestWithParam<BadCase> {};

// The quoted value is looked for with its quotes, so even the empty text has something to match:
// ''. The FTDI and GPIO forms are expected whatever kind was mistyped.
TEST_P(PortOptionMalformed, IsRefusedWithTheValueTheReasonAndTheForms) {
    const BadCase& c = GetParam();
    try {
        ParsePortOption(c.text);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        for (const std::string& mention :
             {"'" + std::string(c.text) + "'", std::string(c.reason),
              std::string("ftdi:VID:PID[:INDEX]"), std::string("gpio:CHIP:CLK,LOAD,DIN,DOUT")}) {
            EXPECT_NE(message.find(mention), std::string::npos) << mention << ": " << message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, PortOptionMalformed,
    ::testing::Values(
        BadCase{"", "no port kind has that name"}, BadCase{"usb", "no port kind has that name"},
        BadCase{"FTDI", "no port kind has that name"},
        BadCase{"sim:1", "the simulated chain's option \"1\" has no value"},
        BadCase{"sim:drivers=33", "needs a whole number from 1 to 32"},
        BadCase{"sim:colour=red", "\"colour=red\" is not known"},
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
        // The index names the case, because these texts are mostly punctuation and one of them is
        // empty.
        return "Case" + std::to_string(param.index);
    });

TEST(PortOptionHelp, ListsEveryAdapterKind) {
    const std::string help(AdapterHelp());
    // The space after ftdi and gpio makes the search match the bare form, which the longer forms
    // with a colon would otherwise satisfy.
    for (const char* form :
         {"lpt:DEVICE", "lpt:0xBASE", "ftdi ", "ftdi:SERIAL", "ftdi:VID:PID[:INDEX]", "gpio ",
          "gpio:CHIP:CLK,LOAD,DIN,DOUT", "BCM 11 CLK, 8 LOAD/CS, 10 DIN",
          "D0 CLK, D1 LOAD/CS, D2 DIN, D5 DOUT"}) {
        EXPECT_NE(help.find(form), std::string::npos) << form;
    }
    EXPECT_EQ(help.back(), '\n');
}

// These three parse well, but it is for the program to decide what they open. Passing one to
// OpenAdapter is a mistake in the calling code, hence logic_error and not PortError.
TEST(PortOptionOpen, KindsOfTheProgramsOwnChoiceAreNotAdapters) {
    for (const char* text : {"auto", "sim", "lpt"}) {
        EXPECT_THROW(OpenAdapter(ParsePortOption(text)), std::logic_error) << text;
    }
}

}  // namespace
}  // namespace kld
