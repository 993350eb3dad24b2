#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_port.h"
#include "ports/port_io.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/fake_ieee1284.h"

namespace kld {
namespace {

using testing::FakeLibrary;
using testing::FakeParport;

// Without the drivers the library "finds" /dev/port at every legacy address on any PC;
// a message that calls those ports found, right after saying there is none, misleads.
TEST(PortMessages, GuessedAddressesAreNeverCalledPortsFound) {
    FakeLibrary guesses({{0x278, "/dev/port"}, {0x378, "/dev/port"}, {0x3BC, "/dev/port"}});
    const PortAvailability probe = Ieee1284Port::Probe(0x378, guesses);
    EXPECT_NE(probe.reason.find("the system lists no parallel port at 378h"), std::string::npos)
        << probe.reason;
    EXPECT_NE(probe.reason.find("the system lists no parallel port)"), std::string::npos)
        << probe.reason;
    EXPECT_EQ(probe.reason.find("/dev/port at"), std::string::npos) << probe.reason;

    // A real port beside the guesses is named as lpt: takes it.
    FakeLibrary card({{0x378, "/dev/port"}, {0xE010, "/dev/parport0"}});
    const PortAvailability other = Ieee1284Port::Probe(0x378, card);
    EXPECT_NE(other.reason.find("the system lists one parallel port, /dev/parport0 at E010h"),
              std::string::npos)
        << other.reason;
    EXPECT_EQ(other.reason.find("/dev/port at"), std::string::npos) << other.reason;
}

// A computer without any parallel port the system lists: the message, the same at the
// probe and at the first write, says so and names what the computer may drive instead; a
// computer with one names it and leaves the adapters out.
TEST(PortMessages, WithoutAnyParallelPortTheFixNamesWhatThereIsInstead) {
    const std::vector<std::string> instead = {"kldctl ports", "--port ftdi", "--port gpio",
                                              "--port sim"};
    const struct {
        const char* name;
        std::vector<FakeParport> ports;
        bool none;
    } cases[] = {
        {"guesses only", {{0x278, "/dev/port"}, {0x378, "/dev/port"}}, true},
        {"nothing at all", {}, true},
        {"a card elsewhere", {{0xE010, "/dev/parport0"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibrary library(c.ports);
        const PortAvailability probe = Ieee1284Port::Probe(0x378, library);
        EXPECT_EQ(probe.reason.rfind("LPT1 378h cannot be used: ", 0), 0u) << probe.reason;
        for (const std::string& way : instead) {
            EXPECT_EQ(probe.reason.find(way) != std::string::npos, c.none)
                << way << " in " << probe.reason;
        }
        Ieee1284Port port(library);
        port.SelectBase(0x378);
        std::string written;
        try {
            port.Write(0);
        } catch (const PortError& error) {
            written = error.what();
        }
        EXPECT_EQ(written, probe.reason);
    }
}

// Joining the lp group is no fix for root, who is refused for other reasons.
TEST(PortMessages, GroupAdviceOnlyForUsers) {
    struct Case {
        bool root;
        std::vector<FakeParport> ports;
        int deviceError;
        bool groupAdvice;
    };
    const std::vector<Case> cases = {
        {false, {{0x378, "/dev/parport0"}}, EACCES, true},
        {true, {{0x378, "/dev/parport0"}}, EACCES, false},
        {false, {{0x378, "/dev/port"}}, 0, true},
        {true, {{0x378, "/dev/port"}}, 0, false},
    };
    for (const Case& c : cases) {
        FakeLibrary library(c.ports);
        library.root = c.root;
        library.deviceError = c.deviceError;
        library.openResult = E1284_INIT;
        Ieee1284Port port(library);
        try {
            port.Write(2);  // LPT1 is selected at first
            ADD_FAILURE() << "the write reported no error";
        } catch (const PortError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find("adduser") != std::string::npos, c.groupAdvice) << message;
            EXPECT_NE(message.find("Fix: "), std::string::npos) << message;
        }
    }
}

// The same for a GPIO chip: root is not told to join the gpio group.
TEST(PortMessages, GpioGroupAdviceOnlyForUsers) {
    for (const bool root : {false, true}) {
        sim::DriverChain chain{1};
        testing::FakeGpio gpio{chain};
        gpio.chips = {{"gpiochip0", "pinctrl-bcm2711", 58, EACCES, {}}};
        gpio.root = root;
        for (const GpioSelection& selection : {GpioSelection{}, GpioSelection{"gpiochip0"}}) {
            try {
                GpioPort port(selection, gpio);
                ADD_FAILURE() << "the chip opened";
            } catch (const PortError& error) {
                const std::string message = error.what();
                EXPECT_EQ(message.find("adduser") != std::string::npos, !root) << message;
                EXPECT_EQ(message.find("what denies root") != std::string::npos, root) << message;
            }
        }
    }
}

}  // namespace
}  // namespace kld
