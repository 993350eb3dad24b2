/*
 * Runs the chain check on a simulated driver chain reached through different port kinds and
 * requires the same result from each, with the drivers' registers left as they were. The
 * parameterized fixture builds one port over the chain, a SerialLink drives that port, and
 * CheckChain works through the link. A further test follows wiring options from the port text into
 * the parsed request. The last fixture counts the transfers its fake FTDI chip records and checks
 * that the port still works after being unplugged in mid-stream.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chain_sim/driver_chain.h"
#include "ports/ftdi_port.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_port.h"
#include "ports/port_request.h"
#include "ports/sim_port.h"
#include "protocol/wire.h"
#include "serial_link/chain_check.h"
#include "serial_link/serial_link.h"
#include "tests/support/chain_link.h"
#include "tests/support/fake_ftdi.h"
#include "tests/support/fake_gpio.h"
#include "tests/support/fake_ieee1284.h"

namespace kld {
namespace {

using Outcome = ChainCheckResult::Outcome;
using sim::ChainWiring;

// The port kinds that reach a real chain, each through its fake library with the
// simulated chain behind it, and the simulated chain itself for comparison.
enum class Kind { Simulated, ParallelPort, Ftdi, Gpio };

// Supplies the last part of each generated test name, so every kind needs its own non-empty text
// of letters and digits.
std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::Simulated:
            return "Simulated";
        case Kind::ParallelPort:
            return "ParallelPort";
        case Kind::Ftdi:
            return "Ftdi";
        case Kind::Gpio:
            return "Gpio";
    }
    return "";
}

// Members are destroyed in reverse order, so the ports go before the fakes and the chain they were
// built on. Keep the ports declared last.
class ChainCheckThroughKind : public ::testing::TestWithParam<Kind> {
protected:
    // Builds the port on each call and keeps ownership in the fixture. A second call in the same
    // test would destroy the port handed out by the first.
    PortIo& Port() {
        switch (GetParam()) {
            case Kind::Simulated:
                simulated_ = std::make_unique<sim::SimulatedPort>(chain_);
                return *simulated_;
            case Kind::ParallelPort:
                // This fake gets its chain here by pointer, while the other two take it in their
                // constructors.
                parallel_.chain = &chain_;
                port_ = std::make_unique<Ieee1284Port>(parallel_);
                break;
            case Kind::Ftdi:
                port_ = std::make_unique<FtdiPort>(FtdiSelection{}, ftdi_);
                break;
            case Kind::Gpio:
                port_ = std::make_unique<GpioPort>(GpioSelection{}, gpio_);
                break;
        }
        return *port_;
    }

    sim::DriverChain chain_{1};
    testing::FakeTime time_;
    testing::FakeLibrary parallel_;
    // The lambda reads time_ at each call, so the fake chip follows the same clock that the link's
    // ticks are built on.
    testing::FakeFtdi ftdi_{chain_, [this] { return time_.Now(); }};
    testing::FakeGpio gpio_{chain_};
    std::unique_ptr<sim::SimulatedPort> simulated_;
    std::unique_ptr<PortIo> port_;
};

// The same chains give the same results whichever kind of port reaches them, fast or
// paced, and no register changes.
TEST_P(ChainCheckThroughKind, CountsAndMissesAsTheSimulatedChainDoes) {
    const struct {
        const char* name;
        int drivers;
        ChainWiring wiring;
        ChainCheckResult expected;
    } cases[] = {
        {"1 driver", 1, {}, {.outcome = Outcome::Answer, .drivers = 1}},
        {"2 drivers", 2, {}, {.outcome = Outcome::Answer, .drivers = 2}},
        {"16 drivers", 16, {}, {.outcome = Outcome::Answer, .drivers = 16}},
        {"17 drivers", 17, {}, {.outcome = Outcome::Answer, .drivers = 17}},
        {"broken link", 5, {.brokenAfter = 3}, {.outcome = Outcome::NoAnswer, .doutHigh = false}},
        {"DOUT open", 5, {.doutOpen = true}, {.outcome = Outcome::NoAnswer, .doutHigh = true}},
    };
    // One port and one link serve all twelve runs, six chains at two paces, so state left over
    // from one run would show in the next.
    PortIo& port = Port();
    testing::SteppingTicks ticks(time_);
    SerialLink link(port, ticks);
    for (const bool paced : {false, true}) {
        link.SetPaced(paced);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (paced ? " paced" : " fast"));
            // The previous case's wiring is cleared before the count changes, and this case's
            // fault goes on last.
            chain_.SetWiring({});
            chain_.SetDrivers(c.drivers);
            chain_.SetWiring(c.wiring);
            std::vector<sim::DriverRegisters> before;
            // The snapshot covers the whole chain, including drivers behind a break.
            for (int d = 1; d <= c.drivers; ++d) {
                before.push_back(chain_.driver(d).Registers());
            }
            EXPECT_EQ(CheckChain(link), c.expected);
            for (int d = 1; d <= c.drivers; ++d) {
                // Drivers count from 1 and the vector from 0, so driver 1 is compared with
                // before[0].
                EXPECT_EQ(chain_.driver(d).Registers(), before[static_cast<std::size_t>(d - 1)])
                    << "driver " << d;
            }
        }
    }
}

TEST(SimulatedChainOption, WiringOnThePortTextReachesTheRequest) {
    const PortRequest request = ParsePortRequest("sim:drivers=5,broken-after=3");
    EXPECT_EQ(request.choice, PortMode::Sim);
    EXPECT_FALSE(request.adapter);
    EXPECT_EQ(request.simWiring, (ChainWiring{.drivers = 5, .brokenAfter = 3}));
    EXPECT_EQ(ParsePortRequest("sim").simWiring, ChainWiring{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChainCheckThroughKind,
                         ::testing::Values(Kind::Simulated, Kind::ParallelPort, Kind::Ftdi,
                                           Kind::Gpio),
                         KindName);

}  // namespace
}  // namespace kld

namespace kld {
namespace {

// Synchronous bit-bang samples the pins with every byte it puts out, so a stream's DOUT
// samples come back in the transfer that carries its writes.
class FtdiSamplesInOneTransfer : public ::testing::Test {
protected:
    sim::DriverChain chain_{wire::kMaxDrivers};
    testing::FakeTime time_;
    testing::FakeFtdi ftdi_{chain_, [this] { return time_.Now(); }};
    FtdiPort port_{FtdiSelection{}, ftdi_};
    testing::ChainLink link_{port_, time_};
};

TEST_F(FtdiSamplesInOneTransfer, ReadBackAndChainCheckTakeOneRoundTripEach) {
    for (const int current : {1, 8, 16}) {
        SCOPED_TRACE(current);
        link_.SetUp(wire::kMaxDrivers, current, true);
        // Each driver gets a different value: 0x5B for 1, 0x52 for 8 and 0x4A for 16. A value read
        // from another driver of this loop would not match.
        const auto value = static_cast<std::uint8_t>(0x5A ^ current);
        std::size_t before = ftdi_.transfers.size();
        link_.Write(wire::reg::kIntensity, value);
        EXPECT_EQ(ftdi_.transfers.size() - before, 1u) << "a write";
        // The list of transfers keeps growing, so the mark is taken again to count the read alone.
        before = ftdi_.transfers.size();
        EXPECT_EQ(link_.Read(wire::reg::kIntensity), value);
        EXPECT_EQ(ftdi_.transfers.size() - before, 1u)
            << "a read-back: both streams and the samples in one transfer";
    }
    const std::size_t before = ftdi_.transfers.size();
    EXPECT_EQ(link_.CheckChain(),
              (ChainCheckResult{.outcome = Outcome::Answer, .drivers = wire::kMaxDrivers}));
    EXPECT_EQ(ftdi_.transfers.size() - before, 1u);
}

// A chip pulled out in the middle of a stream leaves no sample waiting for the next one.
TEST_F(FtdiSamplesInOneTransfer, AChipPulledOutMidStreamLeavesNothingBehind) {
    link_.SetUp(3, 1, true);
    // The fixture's chain starts at kMaxDrivers and is shortened here to match the link's count of
    // 3.
    chain_.SetDrivers(3);
    ftdi_.Unplug();
    EXPECT_THROW(link_.CheckChain(), PortError);
    ftdi_.Plug();
    // The same port and link carry on after the failure. A sample left from the broken stream
    // would be taken for part of this answer, so the exact count matters.
    EXPECT_EQ(link_.CheckChain(), (ChainCheckResult{.outcome = Outcome::Answer, .drivers = 3}));
    link_.Write(2, wire::reg::kScanLimit, 0x05);
    EXPECT_EQ(link_.Read(2, wire::reg::kScanLimit), 0x05);
}

}  // namespace
}  // namespace kld
