/*
 * Runs one link session, a register write, its read-back and a chain check, through two captures
 * over equal simulated chains, one behind the FTDI port and one behind a port read sample by
 * sample. The two dumps and the two recorded event lists must then match, so batching reads into a
 * USB transfer may not show in a capture. Each parameter picks a chain length and the driver
 * addressed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "capture/vcd_capture.h"
#include "ports/ftdi_port.h"
#include "protocol/wire.h"
#include "serial_link/chain_check.h"
#include "tests/capture/vcd_capture_fixture.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_ftdi.h"
#include "tests/support/recording_port.h"

namespace kld {
namespace {

using testing::FileText;
using testing::FirstDifference;
using testing::ReadDump;
using testing::VcdCaptureTest;

struct ChainCase {
    int drivers;
    int current;
};

// The same chain twice: behind the fake FTDI chip, which brings DOUT back with the writes
// of a frame, and behind a port that reads DOUT once per sample. Each has a recorder and a
// capture in front, without a probe, on a clock of one microsecond per access.
class CaptureOverFtdi : public VcdCaptureTest, public ::testing::WithParamInterface<ChainCase> {
protected:
    // Each call returns a clock with its own count from zero, so both captures get the same time
    // stamps as long as they read it equally often; one extra reading shifts every later stamp.
    static VcdCapture::Clock Steady() {
        return [now = std::chrono::nanoseconds{}]() mutable {
            return now += std::chrono::microseconds(1);
        };
    }

    // Declaration order matters from here on: each port, recorder and fake holds on to members
    // declared above it.
    sim::DriverChain ftdiChain{GetParam().drivers};
    testing::FakeTime time;
    testing::FakeFtdi ftdi{ftdiChain, [this] { return time.Now(); }};
    FtdiPort ftdiPort{{}, ftdi};
    testing::SimulatedChain byteChain{GetParam().drivers};
    RecordingPort ftdiRecorder{ftdiPort};
    RecordingPort byteRecorder{byteChain.port};
};

TEST_P(CaptureOverFtdi, ReadBackTakesOneRoundTripAndRecordsDoutAsAPortThatReadsAtOnce) {
    const auto [drivers, current] = GetParam();
    // The value varies with the driver: driver 1 gives 0xA5 ^ 0x11 = 0xB4, driver 2 gives 0x87.
    const auto value = static_cast<std::uint8_t>(0xA5 ^ (current * 17));
    // Lies in the test's own folder, so TearDown removes it too.
    const std::string byteFile = path_ + ".byte";
    {
        // The enclosing scope ends both captures before their files are read.
        VcdCapture ftdiCapture(ftdiRecorder, path_, nullptr, kDefaultCaptureLimit, Steady());
        VcdCapture byteCapture(byteRecorder, byteFile, nullptr, kDefaultCaptureLimit, Steady());
        for (VcdCapture* capture : {&ftdiCapture, &byteCapture}) {
            testing::ChainLink link(*capture, time);
            link.SetUp(drivers, current, true);
            link.Write(wire::reg::kIntensity, value);
            // Counted after the write, so that only the read's transfers are in the difference.
            const std::size_t before = ftdi.transfers.size();
            EXPECT_EQ(link.Read(wire::reg::kIntensity), value);
            if (capture == &ftdiCapture) {
                EXPECT_EQ(ftdi.transfers.size() - before, 1u) << "one USB round trip";
            }
            EXPECT_EQ(link.CheckChain(),
                      (ChainCheckResult{.outcome = ChainCheckResult::Outcome::Answer,
                                        .drivers = drivers}));
        }
    }
    EXPECT_EQ(FirstDifference(FileText(path_), FileText(byteFile)), "");
    EXPECT_EQ(ftdiRecorder.Events(), byteRecorder.Events()) << "each sample kept as its read";
    // Two dumps with a flat DOUT would also be equal, so the changes are counted as well.
    int doutChanges = 0;
    for (const testing::Change& change : ReadDump(path_).changes) {
        doutChanges += change.wire == "DOUT";
    }
    EXPECT_GE(doutChanges, 4) << "the read-back's bits show on DOUT";
}

// A lone driver, a middle one, and both ends of the longest chain.
INSTANTIATE_TEST_SUITE_P(Chains, CaptureOverFtdi,
                         ::testing::Values(ChainCase{1, 1}, ChainCase{3, 2},
                                           ChainCase{wire::kMaxDrivers, 1},
                                           ChainCase{wire::kMaxDrivers, wire::kMaxDrivers}),
                         [](const ::testing::TestParamInfo<ChainCase>& param) {
                             return "Driver" + std::to_string(param.param.current) + "Of" +
                                    std::to_string(param.param.drivers);
                         });

}  // namespace
}  // namespace kld
