/*
 * Feeds key=value port texts to the parser and judges the result mainly by the adapter name it
 * writes back. That name is the common yardstick: two texts count as the same port when their
 * names match, and a name must itself parse to the same name. FTDI texts are also taken apart
 * field by field where the name alone would not show the channel index. Refusals are checked
 * through the message of the std::invalid_argument thrown, and the unlisted-port test adds the
 * caution that travels beside the name.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ports/ftdi_kind.h"
#include "ports/port_request.h"

namespace kld {
namespace {

// Reduces a port text to one comparable string. The adapter is tested before it is dereferenced,
// so a text that parses without one gives a readable mismatch instead of a crash.
std::string AdapterName(std::string_view text) {
    const PortRequest request = ParsePortRequest(text);
    return request.adapter ? request.adapter->name : "no adapter";
}

// Each key=value form selects what its positional twin selects, and is named by a text
// that selects it again.
TEST(PortRequestKeys, SelectAsThePositionalFormsDo) {
    struct Case {
        std::string byName;
        std::string positional;
    };
    // The rows vary what should not matter: key order, the 0x prefix and the case of hex digits.
    // They also pin the defaults, since a serial without a channel equals channel A, vid and pid
    // without index equal the two-number form, and clk=17 alone leaves load=8, din=10 and dout=9.
    // Positional lines run CLK,LOAD,DIN,DOUT, so dout=22,din=23,load=24,clk=25 must become
    // 25,24,23,22.
    const std::vector<Case> cases = {
        {"lpt:device=/dev/parport1", "lpt:/dev/parport1"},
        {"lpt:base=0x3bc", "lpt:0x3BC"},
        {"lpt:base=3BC", "lpt:0x3bc"},
        {"ftdi:serial=FT12345", "ftdi:FT12345"},
        {"ftdi:serial=FT12345,channel=A", "ftdi:FT12345"},
        {"ftdi:vid=0403,pid=6010,index=1", "ftdi:0403:6010:1"},
        {"ftdi:pid=0x6014,vid=0x0403", "ftdi:0403:6014"},
        {"gpio:chip=gpiochip0,clk=11,load=8,din=10,dout=9", "gpio:gpiochip0:11,8,10,9"},
        {"gpio:dout=22,chip=pinctrl-bcm2711,din=23,load=24,clk=25",
         "gpio:pinctrl-bcm2711:25,24,23,22"},
        {"gpio:clk=17", "gpio:clk=17,load=8,din=10,dout=9"},
    };
    for (const Case& c : cases) {
        const std::string name = AdapterName(c.byName);
        EXPECT_EQ(name, AdapterName(c.positional)) << c.byName;
        // The name is parsed again and must come out unchanged, so it can be given back as a port
        // text without drifting.
        EXPECT_EQ(AdapterName(name), name) << c.byName;
    }
}

// Channel B of a chip chosen by serial has no positional form: only its keys name it.
TEST(PortRequestKeys, ASerialWithAChannel) {
    const FtdiSelection selection = ParseFtdiSelection(PortText("ftdi:serial=FT12345,channel=b"));
    EXPECT_EQ(selection.by, FtdiSelection::By::Serial);
    EXPECT_EQ(selection.serial, "FT12345");
    // Channels are held as an index counted from 0: A is 0, so b is 1. The letter is read in
    // either case, and the name below writes it as a capital.
    EXPECT_EQ(selection.index, 1u);
    EXPECT_EQ(AdapterName("ftdi:serial=FT12345,channel=b"), "ftdi:serial=FT12345,channel=B");
    // Writing the selection as text and reading it back must keep the channel; a writer that gave
    // only the serial would come back as index 0.
    EXPECT_EQ(ParseFtdiSelection(PortText(FtdiSelectionText(selection))).index, 1u);
}

// What is wrong is named: the key, or the value and its key.
TEST(PortRequestKeys, RefusesUnknownKeysAndBadValuesByName) {
    struct Case {
        std::string text;
        std::string named;
    };
    // The second field is a fragment to look for, not the whole message. Several rows sit just
    // past a limit or break a rule between keys: pid=10000 has five hex digits where 16 bits hold
    // four, din=2000 is above 1023, and clk=11,load=11 puts two signals on one line although each
    // value is good by itself.
    const std::vector<Case> cases = {
        {"ftdi:serial=X,chanel=B", "unknown key 'chanel' (the keys are serial, channel, vid, pid"},
        {"ftdi:serial=X,channel=E", "the value 'E' of channel is not a channel letter"},
        {"ftdi:serial=X,serial=Y", "the key 'serial' is given twice"},
        {"ftdi:serial=", "the key 'serial' needs a value"},
        {"ftdi:serial=X,vid=0403", "a serial names one chip"},
        {"ftdi:vid=0403", "give serial (and channel), or vid and pid"},
        {"ftdi:vid=0403,pid=6010,channel=B", "give serial (and channel), or vid and pid"},
        {"ftdi:vid=0403,pid=10000", "the value '10000' of pid is not a hex number"},
        {"ftdi:vid=0403,pid=6010,index=x", "the value 'x' of index is not a number"},
        {"lpt:base=0x3bc,device=/dev/parport0", "name either the device or the base address"},
        {"lpt:base=0", "the value '0' of base"},
        {"lpt:port=1", "unknown key 'port' (the keys are device, base, unlisted)"},
        {"lpt:base=0x3bc,unlisted=no", "unlisted takes yes alone"},
        {"lpt:device=/dev/port,unlisted=yes", "unlisted=yes goes with a base address"},
        {"lpt:unlisted=yes", "name the port: lpt:device=DEVICE or lpt:base=0xBASE"},
        {"gpio:clk=11,load=11", "each of the four signals needs a line of its own"},
        {"gpio:chip=x,mosi=10", "unknown key 'mosi'"},
        {"gpio:din=2000", "the value '2000' of din is not a number from 0 to 1023"},
    };
    for (const Case& c : cases) {
        try {
            ParsePortRequest(c.text);
            // Reached only when the parser returns normally. The failure is non-fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                << c.text << ": " << error.what();
        }
    }
}

// unlisted=yes is part of the port's name wherever the name shows (a window's tool tips,
// kldctl's messages), and a run on such a port carries a caution; a listed port none.
TEST(PortRequestKeys, UnlistedStaysInTheNameAndCarriesACaution) {
    // The keys are given in reverse and the digits in lower case, so the expected name shows that
    // the writer settles both: base first, as 0x3BC, then unlisted=yes.
    const PortRequest unlisted = ParsePortRequest("lpt:unlisted=yes,base=3bc");
    // Fatal on purpose, because the lines below dereference the adapter.
    ASSERT_TRUE(unlisted.adapter);
    EXPECT_EQ(unlisted.adapter->name, "lpt:base=0x3BC,unlisted=yes");
    EXPECT_EQ(AdapterName(unlisted.adapter->name), unlisted.adapter->name);
    EXPECT_EQ(unlisted.adapter->caution,
              "--port lpt:base=0x3BC,unlisted=yes drives the I/O address 3BCh whether or not the "
              "system lists a parallel port there");
    for (const char* listed : {"lpt:base=0x3bc", "lpt:0x3BC", "lpt:/dev/parport0", "gpio"}) {
        EXPECT_EQ(ParsePortRequest(listed).adapter->caution, "") << listed;
    }
}

}  // namespace
}  // namespace kld
