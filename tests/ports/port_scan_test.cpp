/*
 * Scans fake parallel port, FTDI and GPIO libraries and compares the ports offered with exact
 * lists of port texts. The texts are then handed to the parsers, and for FTDI also used to open
 * the port, because an offer is only useful if it leads back to what was listed. Failures are
 * expected to leave a note and a shorter or empty list rather than an exception.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/ftdi_port.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_port.h"
#include "ports/port_kinds.h"
#include "ports/port_request.h"
#include "protocol/wire.h"
#include "tests/support/fake_ftdi.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/fake_ieee1284.h"

namespace kld {
namespace {

using testing::FakeFtdi;
using testing::FakeGpio;

std::vector<std::string> Texts(const std::vector<OfferedPort>& offered) {
    std::vector<std::string> texts;
    for (const OfferedPort& port : offered) {
        texts.push_back(port.portText);
    }
    return texts;
}

// The ports the system lists, never the guesses the library adds at legacy addresses.
TEST(PortScan, ParallelPortsAsLptTakesThem) {
    // The third entry is the guess: its device is /dev/port rather than a parport node, so two of
    // the three are offered.
    testing::FakeLibrary library(
        {{0x378, "/dev/parport0"}, {0xE010, "/dev/parport1"}, {0x278, "/dev/port"}});
    std::string note;
    const std::vector<OfferedPort> offered = ScanParallelPorts(library, note);
    EXPECT_EQ(Texts(offered), (std::vector<std::string>{"lpt:/dev/parport0", "lpt:/dev/parport1"}));
    EXPECT_EQ(offered[0].description, "base address 378h, /dev/parport0; also --port lpt --lpt 1");
    EXPECT_EQ(offered[1].description, "base address E010h, /dev/parport1");
    EXPECT_EQ(note, "");
    EXPECT_TRUE(library.Balanced());
    for (const OfferedPort& port : offered) {
        const PortRequest request = ParsePortRequest(port.portText);
        ASSERT_TRUE(request.adapter) << port.portText;
        EXPECT_EQ(request.adapter->name, port.portText);
    }

    testing::FakeLibrary broken;
    // A failed search yields an empty list plus a note, so the user can tell it from a system
    // without ports.
    broken.findResult = E1284_INIT;
    EXPECT_TRUE(ScanParallelPorts(broken, note).empty());
    EXPECT_NE(note.find("could not be listed"), std::string::npos) << note;
}

// Every channel of every chip, each text opening that very channel when given to --port.
TEST(PortScan, FtdiChannelsOpenAsListed) {
    sim::DriverChain chain{1};
    auto now = [] { return std::chrono::nanoseconds{0}; };
    FakeFtdi ftdi{chain, now};
    // One single-channel chip, one two-channel chip with a serial and one without. The number
    // given with each is the address that the loop below expects to see opened.
    ftdi.devices = {FakeFtdi::Ft232r("R1", 3), FakeFtdi::Ft2232h("D1", 6),
                    FakeFtdi::Ft2232h("", 7)};
    std::string note;
    const std::vector<OfferedPort> offered = ScanFtdi(ftdi, note);
    // A chip without a serial can only be named by VID:PID and an index, and that index counts
    // channels across the chips sharing the pair. D1 takes 0 and 1, so the nameless chip gets 2
    // and 3.
    EXPECT_EQ(Texts(offered),
              (std::vector<std::string>{"ftdi:R1", "ftdi:D1", "ftdi:serial=D1,channel=B",
                                        "ftdi:0403:6010:2", "ftdi:0403:6010:3"}));
    EXPECT_NE(offered[2].description.find("channel B"), std::string::npos);
    struct Expected {
        int address;
        ftdi_interface interface;
    };
    // Rows pair with the offered ports by position, so a change to the fake devices must be made
    // here in the same order.
    const std::vector<Expected> expected = {
        {3, INTERFACE_A}, {6, INTERFACE_A}, {6, INTERFACE_B}, {7, INTERFACE_A}, {7, INTERFACE_B}};
    for (std::size_t i = 0; i < offered.size(); ++i) {
        // Constructing the port is what opens the device, so the fake can be asked straight
        // afterwards which chip and channel were chosen.
        FtdiPort port(ParseFtdiSelection(PortText(offered[i].portText)), ftdi);
        ASSERT_NE(ftdi.opened, nullptr) << offered[i].portText;
        EXPECT_EQ(ftdi.opened->address, expected[i].address) << offered[i].portText;
        EXPECT_EQ(ftdi.interface, expected[i].interface) << offered[i].portText;
    }
    ftdi.devices.clear();
    EXPECT_TRUE(ScanFtdi(ftdi, note).empty());
}

TEST(PortScan, GpioChipsWithTheHeaderByItsShortName) {
    sim::DriverChain chain{1};
    FakeGpio gpio{chain};
    gpio.chips = {{"gpiochip0", "pinctrl-bcm2711", 58, 0, {}},
                  {"gpiochip1", "raspberrypi-exp-gpio", 8, 0, {}},
                  {"gpiochip2", "gpio-mockup", 16, 0, {}},
                  {"gpiochip3", "tiny", 2, 0, {}},
                  {"gpiochip4", "locked", 16, EACCES, {}}};
    std::string note;
    const std::vector<OfferedPort> offered = ScanGpio(gpio, note);
    EXPECT_EQ(Texts(offered),
              (std::vector<std::string>{"gpio", "gpio:chip=gpiochip1,clk=0,load=1,din=2,dout=3",
                                        "gpio:chip=gpiochip2"}));
    EXPECT_NE(offered[0].description.find("the Raspberry Pi header"), std::string::npos);
    EXPECT_NE(offered[0].description.find("58 lines"), std::string::npos);
    EXPECT_NE(note.find("/dev/gpiochip4 could not be opened"), std::string::npos) << note;
    for (const OfferedPort& port : offered) {
        EXPECT_NO_THROW(ParseGpioSelection(PortText(port.portText))) << port.portText;
    }
}

}  // namespace
}  // namespace kld
