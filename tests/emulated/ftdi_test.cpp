// kldctl through the installed libftdi1 and libusb on an emulated FT232R: libusb lists it
// from sysfs, opens /dev/bus/usb/BBB/DDD and sends its requests as usbdevfs URBs, which
// the emulated adapter answers with a simulated chain on its pins in synchronous bit-bang.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "tests/emulated/emulated_fixture.h"
#include "tests/support/emulated_ftdi.h"

namespace kld::testing {
namespace {

class EmulatedFtdiTest : public EmulatedDeviceTest {
protected:
    ~EmulatedFtdiTest() override {
        for (const auto& adapter : adapters) {
            EXPECT_EQ(adapter->UnknownRequests(), std::vector<unsigned long>{})
                << adapter->Device() << " was asked for an ioctl it does not emulate";
        }
    }

    EmulatedFtdi& AddAdapter(const std::string& serial, int drivers = 1) {
        const int device = static_cast<int>(adapters.size()) + 2;
        adapters.push_back(std::make_unique<EmulatedFtdi>(testbed, 1, device, serial, drivers));
        return *adapters.back();
    }

    std::vector<std::unique_ptr<EmulatedFtdi>> adapters;
};

struct FtdiListingCase {
    const char* name;
    std::vector<std::string> serials;  // USB devices 2, 3, ...
    const char* port;
    int status;
    int driven;  // the adapter whose chain takes the frame, or -1
    const char* error;
    friend void PrintTo(const FtdiListingCase& c, std::ostream* out) { *out << c.name; }
};

class EmulatedFtdiListing : public EmulatedFtdiTest,
                            public ::testing::WithParamInterface<FtdiListingCase> {};

TEST_P(EmulatedFtdiListing, LibusbListsTheAdaptersAndTheRunDrivesTheOneChosen) {
    const FtdiListingCase& c = GetParam();
    for (const std::string& serial : c.serials) {
        AddAdapter(serial);
    }

    const ProgramRun run = Kldctl({"--port", c.port, "write", "1", "digit0", "3F"});

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    ExpectDigit0WrittenOnlyThrough(adapters, c.driven, OpenedThenFrames({0x013F}));
    if (c.driven >= 0) {
        EXPECT_EQ(adapters[c.driven]->Bitmode(), 0x0400 | 0x07)
            << "synchronous bit-bang, D0-D2 out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buses, EmulatedFtdiListing,
    ::testing::Values(
        FtdiListingCase{"TheFirst", {"KLD00001"}, "ftdi", 0, 0, ""},
        FtdiListingCase{"BySerial", {"KLD00001", "KLD00002"}, "ftdi:KLD00002", 0, 1, ""},
        FtdiListingCase{"ById", {"KLD00001"}, "ftdi:0403:6001", 0, 0, ""},
        FtdiListingCase{
            "IndexBeyondTheChannels", {"KLD00001"}, "ftdi:0403:6001:1", 3, -1, "0403:6001"},
        // Two single-channel chips of one USB id: the index counts them in the order libusb
        // lists them, which is the chip it found last first.
        FtdiListingCase{"FirstOfOneId", {"KLD00001", "KLD00002"}, "ftdi:0403:6001:0", 0, 1, ""},
        FtdiListingCase{"SecondOfOneId", {"KLD00001", "KLD00002"}, "ftdi:0403:6001:1", 0, 0, ""},
        FtdiListingCase{"SecondOfOneIdByName",
                        {"KLD00001", "KLD00002"},
                        "ftdi:vid=0403,pid=6001,index=1",
                        0,
                        0,
                        ""},
        FtdiListingCase{"IndexBeyondTwoChips",
                        {"KLD00001", "KLD00002"},
                        "ftdi:0403:6001:2",
                        3,
                        -1,
                        "the chips connected are FT232R USB UART (0403:6001, serial KLD00002, "
                        "USB bus 1 device 3), 1 channel(s); FT232R USB UART (0403:6001, serial "
                        "KLD00001, USB bus 1 device 2), 1 channel(s)"},
        FtdiListingCase{"SerialMissing", {"KLD00001"}, "ftdi:KLD00009", 3, -1, "KLD00009"},
        FtdiListingCase{"NoAdapter", {}, "ftdi", 3, -1, "no FTDI"}),
    [](const auto& test) { return std::string(test.param.name); });

struct FtdiFaultCase {
    const char* name;
    bool vanishes;  // unplugged; otherwise it stops sampling
    const char* said;
    friend void PrintTo(const FtdiFaultCase& c, std::ostream* out) { *out << c.name; }
};

class EmulatedFtdiFault : public EmulatedFtdiTest,
                          public ::testing::WithParamInterface<FtdiFaultCase> {};

// The adapter fails after the first byte of the first frame: unplugged, the transfer fails;
// still there but sampling nothing (as when another program switched its mode), the
// samples never come and must not keep the run waiting. Either way the report bails out
// and the status says the port failed.
TEST_P(EmulatedFtdiFault, EndsTheRunAsAPortFailureThatSaysWhy) {
    const FtdiFaultCase& c = GetParam();
    EmulatedFtdi& adapter = AddAdapter("KLD00001");
    if (c.vanishes) {
        adapter.VanishAfterBytes(1);
    } else {
        adapter.StopSamplingAfterBytes(1);
    }

    const ProgramRun run =
        Kldctl({"--port", "ftdi", "run", "-"}, "write 1 digit0 3F\nread 1 digit0 == 3F\n");

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.find("ok 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bail out!"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    if (c.vanishes) {
        EXPECT_EQ(adapter.LineWrites(), std::vector<std::uint8_t>{wire::kLoadCs});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EmulatedFtdiFault,
    ::testing::Values(
        FtdiFaultCase{"Unplugged", true,
                      "it was unplugged or lost power, and the write did not reach the chain. "
                      "Fix: plug it in again"},
        FtdiFaultCase{"StopsSampling", false,
                      "it took the bytes but sent no samples back for 1 s: another program may "
                      "have switched it out of bit-bang mode. Fix: close any other program"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kld::testing
