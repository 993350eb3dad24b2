#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/recording_port.h"
#include "capture/vcd_capture.h"
#include "protocol/wire.h"
#include "tests/support/chain_link.h"
#include "tests/capture/troubled_file.h"

namespace kld {
namespace {

using testing::Trouble;

constexpr int kDrivers = 3;
constexpr std::size_t kAccessesPerWrite = 32 * kDrivers + 3;

// A simulated chain behind a capture whose file fails, written through the link until the
// capture has failed and some writes more: whatever the file does, the chain must hold
// exactly what was written.
class CaptureOnTheWire : public ::testing::TestWithParam<Trouble> {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kld_capture_wire_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        file_.emplace(GetParam(), folder_);
        if (!file_->SetupProblem().empty()) {
            GTEST_SKIP() << file_->SetupProblem();
        }
    }
    void TearDown() override {
        file_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Opens the capture (a fixed step per access, so that it fails at the same access in
    // every run) and runs write(n) for n = 0, 1, ... until 20 writes after the failure.
    void WriteThroughTheFailure(const std::function<void(testing::ChainLink&, int)>& write) {
        VcdCapture capture(recording_, file_->Path(), &sim_.port, file_->Limit(),
                           [now = std::chrono::nanoseconds{}]() mutable {
                               return now += std::chrono::microseconds(1);
                           });
        file_->Opened();
        std::size_t writeStart = 0;
        std::optional<std::size_t> problemAt;  // accesses into the write that met it
        int told = 0;
        capture.SetProblemListener([&](const std::string&) {
            ++told;
            problemAt = recording_.Events().size() - writeStart;
        });
        testing::ChainLink link(capture, kDrivers);
        int writesAfter = 0;
        for (int n = 0; n < 5000 && writesAfter < 20 && !HasFatalFailure(); ++n) {
            writesAfter += problemAt.has_value();
            writeStart = recording_.Events().size();
            write(link, n);
        }
        EXPECT_FALSE(capture.Close());
        EXPECT_EQ(told, 1);
        ASSERT_TRUE(problemAt.has_value()) << "the capture never failed";
        // LOAD/CS is low from the second access of a write to the one before its last:
        // the failure came in the middle of a frame.
        EXPECT_GE(*problemAt, 2u);
        EXPECT_LT(*problemAt, kAccessesPerWrite);
    }

    std::filesystem::path folder_;
    std::optional<testing::TroubledFile> file_;
    testing::SimulatedChain sim_{kDrivers};
    RecordingPort recording_{sim_.port};
};

TEST_P(CaptureOnTheWire, EveryWriteChangesExactlyTheRegisterWritten) {
    std::array<sim::DriverRegisters, kDrivers> expected{};
    WriteThroughTheFailure([&](testing::ChainLink& link, int n) {
        const int driver = n % (kDrivers + 1);  // 0: every driver
        const int digit = (n / 4) % wire::reg::kDigitCount;
        const auto data = static_cast<std::uint8_t>(n * 37 + 11);
        link.Write(driver, static_cast<std::uint8_t>(wire::reg::kDigit0 + digit), data);
        for (int d = 1; d <= kDrivers; ++d) {
            if (driver == 0 || driver == d) {
                expected[d - 1].digits[digit] = data;
            }
            ASSERT_EQ(sim_.chain.driver(d).Registers(), expected[d - 1])
                << "driver " << d << " after write " << n;
        }
    });
    // The wire still works both ways: every value reads back over DOUT.
    testing::ChainLink link(sim_.port, kDrivers);
    for (int d = 1; d <= kDrivers; ++d) {
        EXPECT_EQ(link.Read(d, wire::reg::kDigit0 + 5), expected[d - 1].digits[5]) << d;
    }
}

TEST_P(CaptureOnTheWire, NoOpStreamTouchesNoRegister) {
    testing::ChainLink setup(sim_.port, kDrivers);
    for (int d = 1; d <= kDrivers; ++d) {
        for (int digit = 0; digit < wire::reg::kDigitCount; ++digit) {
            setup.Write(d, static_cast<std::uint8_t>(wire::reg::kDigit0 + digit),
                        static_cast<std::uint8_t>(d * 16 + digit));
        }
        setup.Write(d, wire::reg::kIntensity, static_cast<std::uint8_t>(d));
    }
    std::array<sim::DriverRegisters, kDrivers> before{};
    for (int d = 1; d <= kDrivers; ++d) {
        before[d - 1] = sim_.chain.driver(d).Registers();
    }
    const std::uint64_t latches = sim_.chain.LatchCount();
    int writes = 0;
    WriteThroughTheFailure([&](testing::ChainLink& link, int n) {
        link.WriteNoOp();
        writes = n + 1;
        for (int d = 1; d <= kDrivers; ++d) {
            ASSERT_EQ(sim_.chain.driver(d).Registers(), before[d - 1])
                << "driver " << d << " after No-Op frame " << n;
        }
    });
    EXPECT_EQ(sim_.chain.LatchCount(), latches + static_cast<std::uint64_t>(writes))
        << "every frame was latched once, whole";
}

INSTANTIATE_TEST_SUITE_P(Files, CaptureOnTheWire,
                         ::testing::Values(Trouble::FullDisk, Trouble::BrokenPipe,
                                           Trouble::LimitReached),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kld
