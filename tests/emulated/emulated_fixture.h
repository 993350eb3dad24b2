#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "tests/support/device_testbed.h"

namespace kld::testing {

// The line levels of one frame stream, built from the wire's rule and not from the bench's
// code: LOAD/CS high, two changes per bit, all low, then the latch.
inline std::vector<std::uint8_t> FrameWrites(const std::vector<std::uint16_t>& framesSent) {
    std::vector<std::uint8_t> writes{wire::kLoadCs};
    for (const std::uint16_t frame : framesSent) {
        for (int bit = 15; bit >= 0; --bit) {
            const std::uint8_t din = ((frame >> bit) & 1) != 0 ? wire::kDin : 0;
            writes.push_back(din);
            writes.push_back(din | wire::kClk);
        }
    }
    writes.push_back(0);
    writes.push_back(wire::kLoadCs);
    return writes;
}

// An FTDI adapter takes the lines at LOAD/CS high as soon as it is opened, before the frames.
inline std::vector<std::uint8_t> OpenedThenFrames(const std::vector<std::uint16_t>& framesSent) {
    std::vector<std::uint8_t> writes{wire::kLoadCs};
    const std::vector<std::uint8_t> frames = FrameWrites(framesSent);
    writes.insert(writes.end(), frames.begin(), frames.end());
    return writes;
}

inline constexpr std::uint16_t kNoOpFrame = wire::kNoOpData;

// After `kldctl write 1 digit0 3F` on a machine with several devices: only the one chosen
// saw `expected` and latched the value; the others saw nothing.
template <typename Device>
void ExpectDigit0WrittenOnlyThrough(const std::vector<std::unique_ptr<Device>>& devices, int chosen,
                                    const std::vector<std::uint8_t>& expected) {
    for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        if (i == chosen) {
            EXPECT_EQ(devices[i]->LineWrites(), expected);
            EXPECT_EQ(devices[i]->Chain().driver(1).Registers().digits[0], 0x3F);
        } else {
            EXPECT_EQ(devices[i]->LineWrites(), std::vector<std::uint8_t>{});
        }
    }
}

// kldctl started in a folder of the test bed, which the test's emulated devices fill.
class EmulatedDeviceTest : public ::testing::Test {
protected:
    EmulatedDeviceTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = testbed.Root() / (std::string("run-") + info->name());
        std::filesystem::create_directories(folder);
    }

    ProgramRun Kldctl(const std::vector<std::string>& arguments, const std::string& input = {}) {
        return testbed.Run(KLDCTL_PATH, arguments, folder, input, DEVICE_PRELOAD);
    }
    // kldctl as a person at a terminal starts it.
    TerminalRun KldctlOnTerminal(const std::vector<std::string>& arguments,
                                 const std::string& input = {}) {
        return testbed.RunOnTerminal(KLDCTL_PATH, arguments, folder, input, DEVICE_PRELOAD);
    }

    // Makes the device file refused to kldctl, as to a user outside its group.
    struct Refusal {
        explicit Refusal(const char* device) { setenv("KLD_REFUSED_DEVICE", device, 1); }
        ~Refusal() { unsetenv("KLD_REFUSED_DEVICE"); }
    };

    // Makes kldctl run as a user rather than root, whoever runs the tests.
    struct AsUser {
        AsUser() { setenv("KLD_EFFECTIVE_UID", "1000", 1); }
        ~AsUser() { unsetenv("KLD_EFFECTIVE_UID"); }
    };

    DeviceTestbed testbed;
    std::filesystem::path folder;
};

}  // namespace kld::testing
