// kldctl probe through each installed port library on its emulated device: the chain check
// shifts its marker out on the device's output pins and reads DOUT back on its input, so
// the count shows that the library and the device hand every sample back in order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "chain_sim/chain_wiring.h"
#include "chain_sim/driver_chain.h"
#include "tests/emulated/emulated_fixture.h"
#include "tests/support/emulated_ftdi.h"
#include "tests/support/emulated_gpio.h"
#include "tests/support/emulated_parport.h"

namespace kld::testing {
namespace {

// One emulated device with the chain behind its pins and the --port text that selects it.
struct EmulatedChain {
    std::string port;
    std::shared_ptr<void> device;  // keeps the device answering
    const sim::DriverChain* chain;
    std::function<std::vector<unsigned long>()> unknownRequests;
};

template <typename Device>
EmulatedChain Hold(std::string port, std::shared_ptr<Device> device) {
    const Device* answering = device.get();
    return {std::move(port), device, &device->Chain(),
            [answering] { return answering->UnknownRequests(); }};
}

struct DeviceKind {
    const char* name;
    std::function<EmulatedChain(DeviceTestbed&, int drivers, const sim::ChainWiring&)> add;
    friend void PrintTo(const DeviceKind& kind, std::ostream* out) { *out << kind.name; }
};

const std::vector<DeviceKind>& Kinds() {
    static const std::vector<DeviceKind> kinds{
        {"Parport",
         [](DeviceTestbed& testbed, int drivers, const sim::ChainWiring& wiring) {
             return Hold("lpt:/dev/parport0",
                         std::make_shared<EmulatedParport>(testbed, 0, 0x378, drivers, wiring));
         }},
        {"Ftdi",
         [](DeviceTestbed& testbed, int drivers, const sim::ChainWiring& wiring) {
             return Hold("ftdi", std::make_shared<EmulatedFtdi>(testbed, 1, 2, "KLD00001", drivers,
                                                                wiring));
         }},
        {"Gpio",
         [](DeviceTestbed& testbed, int drivers, const sim::ChainWiring& wiring) {
             return Hold("gpio", std::make_shared<EmulatedGpioChip>(
                                     testbed, 0, "pinctrl-bcm2711", 58, drivers,
                                     EmulatedGpioChip::Wiring{}, wiring));
         }},
    };
    return kinds;
}

struct ProbeCase {
    const char* name;
    int drivers;  // in the chain
    sim::ChainWiring wiring;
    int driversSet;  // --drivers
    int status;
    std::string out;
    friend void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }
};

constexpr const char* kNoAnswerCauses =
    ". Either DOUT is not connected, a driver has no supply, or a link in the chain is "
    "broken; DOUT alone cannot tell these apart. Identify shows each driver's number on its "
    "digits: the first module without its number stands right after a broken link, and when "
    "every module shows its number, look at the DOUT wire.\n";

const std::vector<ProbeCase>& ProbeCases() {
    static const std::vector<ProbeCase> cases{
        {"OneDriver", 1, {}, 1, 0, "1 driver answers: as many as the bench is set up for.\n"},
        {"ThreeDrivers", 3, {}, 3, 0, "3 drivers answer: as many as the bench is set up for.\n"},
        {"SixteenDrivers",
         16,
         {},
         16,
         0,
         "16 drivers answer: as many as the bench is set up for.\n"},
        // The count comes from DOUT alone, not from the number of drivers set.
        {"ThreeDriversWhereOneIsSet",
         3,
         {},
         1,
         0,
         "3 drivers answer, but the bench is set up for 1. Set the number of drivers to 3, or "
         "look for the modules that are missing from the chain.\n"},
        // Behind the break DIN stays low, and so does every DOUT after it.
        {"LinkBrokenAfterDriver1",
         3,
         {.brokenAfter = 1},
         3,
         1,
         std::string("No driver answers: DOUT stays low") + kNoAnswerCauses},
        // The input's pull-up holds it high.
        {"DoutOpen",
         3,
         {.doutOpen = true},
         3,
         1,
         std::string("No driver answers: DOUT stays high") + kNoAnswerCauses},
    };
    return cases;
}

class EmulatedChainCheck : public EmulatedDeviceTest,
                           public ::testing::WithParamInterface<std::tuple<DeviceKind, ProbeCase>> {
protected:
    ~EmulatedChainCheck() override {
        EXPECT_EQ(emulated.unknownRequests(), std::vector<unsigned long>{})
            << "the device was asked for an ioctl it does not emulate";
    }

    EmulatedChain emulated =
        std::get<0>(GetParam())
            .add(testbed, std::get<1>(GetParam()).drivers, std::get<1>(GetParam()).wiring);
};

TEST_P(EmulatedChainCheck, ProbeCountsTheDriversThatAnswerAndChangesNoRegister) {
    const ProbeCase& c = std::get<1>(GetParam());

    const ProgramRun run =
        Kldctl({"--port", emulated.port, "--drivers", std::to_string(c.driversSet), "probe"});

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    for (int driver = 1; driver <= c.drivers; ++driver) {
        SCOPED_TRACE("driver " + std::to_string(driver));
        EXPECT_EQ(emulated.chain->driver(driver).Registers(), sim::DriverRegisters{});
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndChains, EmulatedChainCheck,
                         ::testing::Combine(::testing::ValuesIn(Kinds()),
                                            ::testing::ValuesIn(ProbeCases())),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace kld::testing
