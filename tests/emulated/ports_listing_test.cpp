// kldctl ports through the installed libraries on a machine with emulated devices of every
// kind: each one is listed with the --port text that selects it, and that text, given back
// to kldctl, drives exactly that device.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/emulated/emulated_fixture.h"
#include "tests/support/emulated_ftdi.h"
#include "tests/support/emulated_gpio.h"
#include "tests/support/emulated_parport.h"

namespace kld::testing {
namespace {

// Two parallel ports, two FT232R chips (one without a serial, listed by its USB id and
// index) and two GPIO chips: the header's, and an expander too small for the header's
// line numbers, wired on its lines 0 to 3.
class EmulatedPortsListing : public EmulatedDeviceTest {
protected:
    EmulatedPortsListing() {
        for (const std::uint16_t base : {0x378, 0x278}) {
            parports.push_back(std::make_unique<EmulatedParport>(
                testbed, static_cast<int>(parports.size()), base, 1));
        }
        for (const char* serial : {"KLD00001", ""}) {
            ftdis.push_back(std::make_unique<EmulatedFtdi>(
                testbed, 1, static_cast<int>(ftdis.size()) + 2, serial, 1));
        }
        gpios.push_back(std::make_unique<EmulatedGpioChip>(testbed, 0, "pinctrl-bcm2711", 58, 1,
                                                           EmulatedGpioChip::Wiring{}));
        gpios.push_back(std::make_unique<EmulatedGpioChip>(
            testbed, 1, "gpio-expander", 8, 1,
            EmulatedGpioChip::Wiring{.clk = 0, .load = 1, .din = 2, .dout = 3}));
    }

    ~EmulatedPortsListing() override {
        ExpectKnownRequests(parports);
        ExpectKnownRequests(ftdis);
        ExpectKnownRequests(gpios);
    }

    template <typename Device>
    static void ExpectKnownRequests(const std::vector<std::unique_ptr<Device>>& devices) {
        for (const auto& device : devices) {
            EXPECT_EQ(device->UnknownRequests(), std::vector<unsigned long>{})
                << "a device was asked for an ioctl it does not emulate";
        }
    }

    std::vector<std::unique_ptr<EmulatedParport>> parports;
    std::vector<std::unique_ptr<EmulatedFtdi>> ftdis;
    std::vector<std::unique_ptr<EmulatedGpioChip>> gpios;
};

// libusb lists the chip it found last first; the chip without a serial is counted by
// its USB id from there.
TEST_F(EmulatedPortsListing, NamesEveryDeviceWithItsPortText) {
    const ProgramRun run = Kldctl({"ports"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "Parallel ports:\n"
              "  --port lpt:/dev/parport0            base address 378h, /dev/parport0; also "
              "--port lpt --lpt 1\n"
              "  --port lpt:/dev/parport1            base address 278h, /dev/parport1; also "
              "--port lpt --lpt 2\n"
              "FTDI USB chips:\n"
              "  --port ftdi:0403:6001:0             FT232R USB UART (0403:6001, serial "
              "unreadable, USB bus 1 device 3), channel A\n"
              "  --port ftdi:KLD00001                FT232R USB UART (0403:6001, serial "
              "KLD00001, USB bus 1 device 2), channel A\n"
              "GPIO chips:\n"
              "  --port gpio                         gpiochip0 \"pinctrl-bcm2711\", 58 lines: "
              "the Raspberry Pi header, BCM 11 CLK, 8 LOAD/CS, 10 DIN, 9 DOUT\n"
              "  --port gpio:chip=gpiochip1,clk=0,load=1,din=2,dout=3  gpiochip1 "
              "\"gpio-expander\", 8 lines: name the four lines wired to the chain\n"
              "The simulated chain: --port sim\n");
    ExpectDigit0WrittenOnlyThrough(parports, -1, {});
    ExpectDigit0WrittenOnlyThrough(ftdis, -1, {});
    ExpectDigit0WrittenOnlyThrough(gpios, -1, {});
}

// The --port text of the one listed line whose description holds `describedAs`.
std::string ListedPortText(const std::string& listing, const std::string& describedAs) {
    constexpr std::string_view kLead = "  --port ";
    std::istringstream lines(listing);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kLead) && line.find(describedAs) != std::string::npos) {
            EXPECT_EQ(text, "") << "two lines name " << describedAs;
            text = line.substr(kLead.size(), line.find(' ', kLead.size()) - kLead.size());
        }
    }
    return text;
}

enum class ListedKind { Parport, Ftdi, Gpio };

struct ListedDevice {
    const char* name;
    ListedKind kind;
    int index;  // among the devices of its kind
    const char* describedAs;
    friend void PrintTo(const ListedDevice& d, std::ostream* out) { *out << d.name; }
};

class EmulatedPortsListed : public EmulatedPortsListing,
                            public ::testing::WithParamInterface<ListedDevice> {};

TEST_P(EmulatedPortsListed, ThePrintedTextDrivesThatDeviceAlone) {
    const ListedDevice& d = GetParam();
    const ProgramRun listing = Kldctl({"ports"});
    const std::string text = ListedPortText(listing.out, d.describedAs);
    ASSERT_NE(text, "") << listing.out;

    const ProgramRun run = Kldctl({"--port", text, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, 0) << text << ": " << run.err;
    const auto chosen = [&d](ListedKind kind) { return d.kind == kind ? d.index : -1; };
    ExpectDigit0WrittenOnlyThrough(parports, chosen(ListedKind::Parport), FrameWrites({0x013F}));
    ExpectDigit0WrittenOnlyThrough(ftdis, chosen(ListedKind::Ftdi), OpenedThenFrames({0x013F}));
    ExpectDigit0WrittenOnlyThrough(gpios, chosen(ListedKind::Gpio), FrameWrites({0x013F}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, EmulatedPortsListed,
    ::testing::Values(ListedDevice{"Parport0", ListedKind::Parport, 0, "/dev/parport0;"},
                      ListedDevice{"Parport1", ListedKind::Parport, 1, "/dev/parport1;"},
                      ListedDevice{"FtdiWithSerial", ListedKind::Ftdi, 0, "device 2)"},
                      ListedDevice{"FtdiWithoutSerial", ListedKind::Ftdi, 1, "device 3)"},
                      ListedDevice{"HeaderChip", ListedKind::Gpio, 0, "gpiochip0 "},
                      ListedDevice{"Expander", ListedKind::Gpio, 1, "gpiochip1 "}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kld::testing
