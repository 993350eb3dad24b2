#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chain_sim/chain_wiring.h"
#include "chain_sim/driver_chain.h"
#include "tests/emulated/emulated_fixture.h"
#include "tests/support/emulated_ftdi.h"
#include "tests/support/emulated_gpio.h"
#include "tests/support/emulated_parport.h"

namespace kld::testing {

// One emulated device with the chain behind its pins and the --port text that selects it,
// whatever its kind, for the tests every kind must pass alike.
struct EmulatedChain {
    std::string port;
    std::shared_ptr<void> device;  // keeps the device answering
    const sim::DriverChain* chain;
    std::function<std::vector<std::uint8_t>()> lineWrites;
    std::function<std::vector<unsigned long>()> unknownRequests;
    // Lines the program kept after it ended; 0 where the device has no lines to give back.
    std::function<int()> linesHeld;
    // How often the program sampled DOUT; empty where the device does not count it.
    std::function<int()> doutReads;
};

template <typename Device>
EmulatedChain Hold(std::string port, std::shared_ptr<Device> device) {
    const Device* answering = device.get();
    EmulatedChain held{std::move(port),
                       device,
                       &device->Chain(),
                       [answering] { return answering->LineWrites(); },
                       [answering] { return answering->UnknownRequests(); },
                       [] { return 0; },
                       {}};
    if constexpr (requires { answering->HeldByProgram(); }) {
        held.linesHeld = [answering] { return answering->HeldByProgram(); };
    }
    if constexpr (requires { answering->DoutReads(); }) {
        held.doutReads = [answering] { return answering->DoutReads(); };
    } else if constexpr (requires { answering->StatusReads(); }) {
        held.doutReads = [answering] { return answering->StatusReads(); };
    }
    return held;
}

struct DeviceKind {
    const char* name;
    std::function<EmulatedChain(DeviceTestbed&, int drivers, const sim::ChainWiring&)> add;
    // The line levels the device sees for a stream of frames.
    std::vector<std::uint8_t> (*writesFor)(const std::vector<std::uint16_t>& framesSent);
    friend void PrintTo(const DeviceKind& kind, std::ostream* out) { *out << kind.name; }
};

inline constexpr const char* kHeaderLabel = "pinctrl-bcm2711";

// A parallel port at 378h, an FT232R with a serial and the Raspberry Pi header's GPIO chip.
inline const std::vector<DeviceKind>& Kinds() {
    static const std::vector<DeviceKind> kinds{
        {"Parport",
         [](DeviceTestbed& testbed, int drivers, const sim::ChainWiring& wiring) {
             return Hold("lpt:/dev/parport0",
                         std::make_shared<EmulatedParport>(testbed, 0, 0x378, drivers, wiring));
         },
         FrameWrites},
        {"Ftdi",
         [](DeviceTestbed& testbed, int drivers, const sim::ChainWiring& wiring) {
             return Hold("ftdi", std::make_shared<EmulatedFtdi>(testbed, 1, 2, "KLD00001", drivers,
                                                                wiring));
         },
         OpenedThenFrames},
        {"Gpio",
         [](DeviceTestbed& testbed, int drivers, const sim::ChainWiring& wiring) {
             return Hold("gpio",
                         std::make_shared<EmulatedGpioChip>(testbed, 0, kHeaderLabel, 58, drivers,
                                                            EmulatedGpioChip::Wiring{}, wiring));
         },
         FrameWrites},
    };
    return kinds;
}

// kldctl on one emulated device of each kind, which is checked after the run for requests
// it does not emulate and for lines the program did not give back.
template <typename Param>
class EmulatedKindTest : public EmulatedDeviceTest, public ::testing::WithParamInterface<Param> {
protected:
    ~EmulatedKindTest() override {
        if (!emulated.chain) {
            return;
        }
        EXPECT_EQ(emulated.unknownRequests(), std::vector<unsigned long>{})
            << "the device was asked for an ioctl it does not emulate";
        EXPECT_EQ(emulated.linesHeld(), 0) << "lines not given back";
    }

    EmulatedChain& Add(const DeviceKind& kind, int drivers, const sim::ChainWiring& wiring = {}) {
        emulated = kind.add(testbed, drivers, wiring);
        return emulated;
    }

    EmulatedChain emulated{};
};

}  // namespace kld::testing
