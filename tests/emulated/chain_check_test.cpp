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
#include "tests/emulated/emulated_kinds.h"

namespace kld::testing {
namespace {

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
        // The count comes from DOUT alone, not from the number of drivers set; a chain
        // of another length than set fails the probe.
        {"ThreeDriversWhereOneIsSet",
         3,
         {},
         1,
         1,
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

class EmulatedChainCheck : public EmulatedKindTest<std::tuple<DeviceKind, ProbeCase>> {};

TEST_P(EmulatedChainCheck, ProbeCountsTheDriversThatAnswerAndChangesNoRegister) {
    const auto& [kind, c] = GetParam();
    Add(kind, c.drivers, c.wiring);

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
