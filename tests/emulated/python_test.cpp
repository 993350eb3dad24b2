// kldbench through the installed port libraries: pytest runs the module suite with the
// plugin on each emulated device, as a station runs it on a real one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/emulated/emulated_fixture.h"
#include "tests/emulated/emulated_kinds.h"

namespace kld::testing {
namespace {

class EmulatedPython : public EmulatedKindTest<DeviceKind> {
protected:
    // python3 with the build's module, under the test bed. It starts outside the test bed's
    // folder, whose name umockdev hides from getcwd(): pytest changes back to where it
    // started.
    ProgramRun Python(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"--chdir=/tmp", "PYTHONPATH=" KLD_PYTHON_PATH,
                                            "PYTHONDONTWRITEBYTECODE=1"};
        std::string preload = DEVICE_PRELOAD;
        if (const std::string asan = KLD_ASAN_RUNTIME; !asan.empty()) {
            // The interpreter is not built with the sanitizers: their runtime goes first.
            preload = asan + ":" + preload;
            command.emplace_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
        }
        command.emplace_back(KLD_PYTHON);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return testbed.Run("/usr/bin/env", command, folder, {}, preload);
    }
};

TEST_P(EmulatedPython, TheModuleSuitePassesWithTheChainLengthTheProbeFound) {
    const EmulatedChain& device = Add(GetParam(), 3);

    const ProgramRun run =
        Python({"-m", "pytest", "-p", "kldbench.pytest_plugin", "-p", "no:cacheprovider",
                KLD_PYTHON_SUITE, "--kld-port", device.port});

    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("7 passed"), std::string::npos) << run.out;
    for (int driver = 1; driver <= 3; ++driver) {
        EXPECT_EQ(device.chain->driver(driver).Registers().digits[3], 0xFF) << driver;
    }
    EXPECT_EQ(device.chain->driver(3).Registers().intensity, 0x0F);
}

TEST_P(EmulatedPython, OnlyTheSimulatedChainShowsItsDigits) {
    const EmulatedChain& device = Add(GetParam(), 2);

    const ProgramRun run = Python({"-c", R"(
import sys, kldbench
with kldbench.Bench(port=sys.argv[1], drivers=2) as bench:
    bench.write(2, "digit0", 0x3F)
    print(bench.simulated, bench.port, hex(bench.read(2, "digit0")))
    for call in (bench.display, bench.registers):
        try:
            call(1)
        except kldbench.NotSimulated as error:
            print("NotSimulated:", error)
)",
                                   device.port});

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "False " + device.port + " 0x3f");
    EXPECT_NE(run.out.find("NotSimulated: display reads the simulated chain"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("NotSimulated: registers reads the simulated chain"), std::string::npos)
        << run.out;
    EXPECT_EQ(device.chain->driver(2).Registers().digits[0], 0x3F);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EmulatedPython, ::testing::ValuesIn(Kinds()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kld::testing
