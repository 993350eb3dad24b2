/*
 * Checks that a BenchSession sends its accesses where the options, the port probe and the current
 * setup say. Each test builds a bench on fake ports, changes the setup, and then looks at one of
 * two ends: the bench's own simulated chain, or a recorder in front of a second chain that stands
 * in for the hardware. Connect() makes the first selection; from then on, changes made through
 * Setup() take effect without another call. Counts of port values show that no access is lost,
 * doubled or sent to the wrong end.
 */
#include "bench_core/bench_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/wire.h"
#include "tests/support/fake_parallel_ports.h"
#include "tests/support/recording_port.h"

namespace kld {
namespace {

using Availability = PortAvailability::Availability;

// A bench on fake real ports whose port is a second simulated chain behind a recorder.
class BenchSessionTest : public ::testing::Test {
protected:
    BenchOptions Options(PortMode choice, const std::string& capture = {}) {
        BenchOptions options;
        options.port.choice = choice;
        options.capturePath = capture;
        return options;
    }
    std::string CapturePath() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return (std::filesystem::temp_directory_path() /
                (std::string("bench-session-") + info->name() + ".vcd"))
            .string();
    }

    // Each member refers to the one before it, so the order of declaration is also the order they
    // must be built in. A test's bench is a local and is gone before them.
    sim::DriverChain realChain{1};
    sim::SimulatedPort wired{realChain};
    RecordingPort real{wired};
    testing::FakePorts ports{real};
};

TEST_F(BenchSessionTest, NothingIsSelectedBeforeConnectThenTheSetupsPortEachTime) {
    BenchSession bench(Options(PortMode::Lpt), BenchMachine{&ports});
    bench.Setup().SetPortBase(wire::kLpt2Base);
    EXPECT_TRUE(ports.probed.empty()) << "no port is tried before the user's is known";
    bench.Connect();
    EXPECT_EQ(ports.selected, std::vector<std::uint16_t>{wire::kLpt2Base});
    bench.Setup().SetPortBase(wire::kLpt1Base);
    EXPECT_EQ(ports.selected, (std::vector<std::uint16_t>{wire::kLpt2Base, wire::kLpt1Base}));
    bench.WriteNoOp();
    // A frame for one driver takes two port values for each of its 16 bits and three more around
    // them, 35 in all.
    EXPECT_EQ(real.WrittenValues().size(), 32u + 3);
    EXPECT_EQ(real.Flushes(), 1) << "the frame is flushed to the wire once, at its end";
}

TEST_F(BenchSessionTest, AutoFallsBackToTheSimulatedChainAndSaysWhyOnlyForARefusal) {
    struct Case {
        Availability availability;
        bool told;
    };
    // The recorder is shared by both passes while the bench is new in each, so the check for no
    // events at the end covers the refusals of both kinds.
    for (const Case c : {Case{Availability::Absent, false}, Case{Availability::Unusable, true}}) {
        ports.probe = {c.availability, "LPT1 378h cannot be used: no access."};
        BenchSession bench(Options(PortMode::Auto), BenchMachine{&ports});
        const PortDecision& selection = bench.Connect();
        EXPECT_TRUE(selection.simulated);
        EXPECT_TRUE(bench.Simulated());
        EXPECT_EQ(!selection.message.empty(), c.told);
        bench.Write(wire::reg::kDigit0, 0x3F);
        EXPECT_EQ(bench.SimulatedChain().driver(1).Registers().digits[0], 0x3F);
        EXPECT_TRUE(real.Events().empty()) << "the real port is left alone";
    }
}

TEST_F(BenchSessionTest, TheDriverCountReachesLinkAndSimulatedChainWithOneNotice) {
    BenchSession bench(Options(PortMode::Sim), BenchMachine{&ports});
    bench.Connect();
    int notices = 0;
    bench.Setup().AddListener([&] { ++notices; });
    bench.Setup().SetDrivers(4);
    bench.Setup().SetCurrentDriver(4);
    // The two calls above notify as well; the count restarts so that it covers SetDrivers(2)
    // alone, which also brings the current driver from 4 down to 2.
    notices = 0;
    bench.Setup().SetDrivers(2);
    EXPECT_EQ(notices, 1) << "lowering the current driver is part of the same change";
    EXPECT_EQ(bench.Setup().CurrentDriver(), 2);
    EXPECT_EQ(bench.SimulatedChain().Drivers(), 2);
    // A read-back samples DOUT where the frames of a chain of two put the answer.
    bench.Write(wire::reg::kIntensity, 0x05);
    EXPECT_EQ(bench.Read(wire::reg::kIntensity), 0x05);
}

// Whoever changes the setup, the next access goes out as the setup then stands.
TEST_F(BenchSessionTest, EveryChangeOfTheSetupReachesTheWire) {
    BenchSession bench(Options(PortMode::Lpt), BenchMachine{&ports});
    bench.Connect();
    ChainSetup& setup = bench.Setup();
    const auto intensities = [&] {
        std::vector<int> values;
        for (int driver = 1; driver <= realChain.Drivers(); ++driver) {
            values.push_back(realChain.driver(driver).Registers().intensity);
        }
        return values;
    };
    // The bench resizes only its own simulated chain. The chain behind the recorder plays the
    // hardware and must be given the same length by hand, or the frames would not fit it.
    realChain.SetDrivers(3);
    setup.SetDrivers(3);
    setup.SetCurrentDriver(2);
    bench.Write(wire::reg::kIntensity, 0x02);
    EXPECT_EQ(intensities(), (std::vector<int>{0, 2, 0}));
    setup.SetGlobalWrite(true);
    bench.Write(wire::reg::kIntensity, 0x04);
    EXPECT_EQ(intensities(), (std::vector<int>{4, 4, 4}));
    setup.SetGlobalWrite(false);
    setup.SetCurrentDriver(3);
    bench.Write(wire::reg::kIntensity, 0x06);
    // Only driver 3 changes; drivers 1 and 2 keep the 4 of the global write, which shows that
    // single addressing is back.
    EXPECT_EQ(intensities(), (std::vector<int>{4, 4, 6}));
    setup.SetDrivers(2);  // the current driver comes down to 2 with it
    realChain.SetDrivers(2);
    bench.Write(wire::reg::kIntensity, 0x08);
    EXPECT_EQ(intensities(), (std::vector<int>{4, 8}));
    // Three writes went to three drivers, 3 * 32 + 3 = 99 values each, and one to two drivers, 2 *
    // 32 + 3 = 67: 364 in all. Connecting and changing the setup therefore put no values of their
    // own on the port.
    EXPECT_EQ(real.WrittenValues().size(), 3 * 99u + 67u);
    EXPECT_FALSE(real.Paced());
    setup.SetPaced(true);
    EXPECT_TRUE(real.Paced()) << "the port hears of the pace as the link does";
}

TEST_F(BenchSessionTest, WriteAndReadMoveTheCurrentDriverOnAsTheWindowsDo) {
    BenchSession bench(Options(PortMode::Sim), BenchMachine{&ports});
    bench.Connect();
    ChainSetup& setup = bench.Setup();
    setup.SetDrivers(3);
    setup.SetAutoIncrement(true);
    bench.Write(wire::reg::kIntensity, 0x05);  // driver 1
    bench.Write(wire::reg::kIntensity, 0x06);  // driver 2
    EXPECT_EQ(setup.CurrentDriver(), 3);
    // The reads move on too: this one is of driver 3 and wraps to 1, the next two return the 5 of
    // driver 1 and the 6 of driver 2. That leaves driver 3 current, where the global write below
    // must keep it.
    EXPECT_EQ(bench.Read(wire::reg::kIntensity), 0x00) << "driver 3 was not written";
    EXPECT_EQ(setup.CurrentDriver(), 1) << "after the last driver comes the first";
    EXPECT_EQ(bench.Read(wire::reg::kIntensity), 0x05);
    EXPECT_EQ(bench.Read(wire::reg::kIntensity), 0x06);
    setup.SetGlobalWrite(true);
    bench.Write(wire::reg::kScanLimit, 0x07);
    EXPECT_EQ(setup.CurrentDriver(), 3) << "a global write moves nothing on";
    for (int driver = 1; driver <= 3; ++driver) {
        EXPECT_EQ(bench.SimulatedChain().driver(driver).Registers().scanLimit, 0x07);
    }
}

// The capture takes DOUT from the simulated chain while it is driven, and from the status
// reads of a real port once the selection leads there.
TEST_F(BenchSessionTest, CaptureFollowsTheSelectionForDout) {
    const std::string path = CapturePath();
    {
        ports.probe = {Availability::Absent, "no port"};
        BenchSession bench(Options(PortMode::Auto, path), BenchMachine{&ports});
        bench.Connect();
        bench.OpenCapture();
        ASSERT_TRUE(bench.Simulated());
        bench.Write(wire::reg::kDigit0, 0xFF);
        // The probe's answer has to change before SetPortBase(), because that call makes the bench
        // select again.
        ports.probe = {Availability::Usable, {}};
        bench.Setup().SetPortBase(wire::kLpt2Base);
        ASSERT_FALSE(bench.Simulated());
        bench.Read(wire::reg::kDigit0);
        EXPECT_TRUE(bench.CloseCapture());
        EXPECT_FALSE(bench.CaptureProblem());
    }
    std::ifstream in(path, std::ios::binary);
    const std::string vcd(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(path);
    ASSERT_NE(vcd.find("$dumpvars"), std::string::npos);
    // A change to an unknown level would be a line that starts with x, so finding none covers the
    // whole file, including the switch to the real port.
    EXPECT_EQ(vcd.find("\nx"), std::string::npos) << "DOUT is known from the start";
    // A read-back of one driver is two 16-bit frames, request and read-out: 64 values for the
    // bits, 5 around them, and 8 status reads, one for each data bit.
    EXPECT_EQ(real.Events().size(), 64u + 5 + 8) << "the read-back reached the real port";
    EXPECT_EQ(real.Events()[53].kind, PortEvent::Kind::Read) << "the first data bit's read";
}

TEST_F(BenchSessionTest, WithoutACaptureClosingIsFine) {
    BenchSession bench(Options(PortMode::Sim), BenchMachine{&ports});
    // With no capture path, opening and closing do nothing and closing still reports success;
    // neither needs Connect() first.
    bench.OpenCapture();
    EXPECT_TRUE(bench.CloseCapture());
    EXPECT_FALSE(bench.FixedPortName());
}

}  // namespace
}  // namespace kld
