// Counts transfers rather than time: a USB round trip costs 0.1 to 1 ms on real hardware,
// far more than everything else a write does, so their number is the figure that matters.

#include "bench/ftdi_bench.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "capture/vcd_capture.h"
#include "chain_sim/driver_chain.h"
#include "ports/ftdi_port.h"
#include "protocol/wire.h"
#include "serial_link/chain_check.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_ftdi.h"

namespace kld {

FtdiRoundTrips CountFtdiRoundTrips() {
    constexpr int kFullChain = wire::kMaxDrivers;
    constexpr std::uint8_t kAddress = wire::reg::kDigit0;
    constexpr std::uint8_t kData = 0x3F;
    sim::DriverChain chain{kFullChain};
    testing::FakeTime time;
    testing::FakeFtdi ftdi{chain, [&time] { return time.Now(); }};
    FtdiPort port({}, ftdi);
    testing::ChainLink link(port, time);
    link.SetUp(kFullChain, kFullChain / 2, true);

    FtdiRoundTrips counted;
    std::size_t before = ftdi.transfers.size();
    link.Write(kAddress, kData);
    counted.perWrite = ftdi.transfers.size() - before;
    before = ftdi.transfers.size();
    counted.readBackMatches = link.Read(kAddress) == kData;
    counted.perReadBack = ftdi.transfers.size() - before;
    before = ftdi.transfers.size();
    const ChainCheckResult checked = link.CheckChain();
    counted.chainCheckMatches =
        checked ==
        ChainCheckResult{.outcome = ChainCheckResult::Outcome::Answer, .drivers = kFullChain};
    counted.perChainCheck = ftdi.transfers.size() - before;

    // The capture in front, as --capture puts it, into a file of its own that goes again.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("kld-bench-capture-" + std::to_string(getpid()) + ".vcd");
    {
        VcdCapture capture(port, file.string());
        testing::ChainLink captured(capture, time);
        captured.SetUp(kFullChain, kFullChain / 2, true);
        before = ftdi.transfers.size();
        counted.capturedReadBackMatches = captured.Read(kAddress) == kData;
        counted.perCapturedReadBack = ftdi.transfers.size() - before;
    }
    std::filesystem::remove(file);
    return counted;
}

}  // namespace kld
