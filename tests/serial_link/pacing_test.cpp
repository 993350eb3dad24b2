#include <gtest/gtest.h>

#include <functional>

#include "tests/serial_link/link_fixture.h"

namespace kld::testing {
namespace {

// Notes, for every port write, the tick count the link last read and how often it had
// read the counter by then, and can act on the fast-mode box at a given write.
class TickStampingPort final : public PortIo {
public:
    explicit TickStampingPort(const FakeTicks& ticks) : ticks_(ticks) {}

    void Write(std::uint8_t) override {
        stamps.push_back(ticks_.lastRead);
        readsAtWrite.push_back(ticks_.reads);
        if (afterWrite) {
            afterWrite(stamps.size());
        }
    }
    std::uint8_t Read() override { return 0; }

    std::vector<std::uint32_t> stamps;
    std::vector<int> readsAtWrite;
    std::function<void(std::size_t writes)> afterWrite;

private:
    const FakeTicks& ticks_;
};

class PacingTest : public ::testing::Test {
protected:
    // The link takes its starting tick when it is made; the writes are what is counted.
    PacingTest() {
        link.SetPaced(true);
        ticks.reads = 0;
    }

    FakeTicks ticks;
    TickStampingPort port{ticks};
    SerialLink link{port, ticks};
};

TEST_F(PacingTest, FastModeNeverReadsTheCounter) {
    link.SetPaced(false);
    link.SetDrivers(16);
    link.WriteRegister(0x01, 0x01);
    link.ReadRegister(0x81);
    EXPECT_EQ(port.stamps.size(), 515u + 1029u);
    EXPECT_EQ(ticks.reads, 0);
}

struct PacedCase {
    bool read;
    int numDrivers;
    std::uint32_t startTick;
    std::size_t writes;
};

class PacedFrameTest : public PacingTest, public ::testing::WithParamInterface<PacedCase> {};

// Each paced write waits for the next step of the counter, including where the counter
// turns negative as a signed value and where it wraps to 0.
TEST_P(PacedFrameTest, OneWritePerTickStep) {
    const PacedCase c = GetParam();
    ticks.value = c.startTick;
    ticks.readsPerStep = 3;
    // Constructed now, so the pacing starts from this tick.
    SerialLink started{port, ticks};
    started.SetPaced(true);
    started.SetDrivers(c.numDrivers);
    if (c.read) {
        started.ReadRegister(0x81);
    } else {
        started.WriteRegister(0x01, 0x01);
    }
    ASSERT_EQ(port.stamps.size(), c.writes);
    for (std::size_t i = 0; i < port.stamps.size(); ++i) {
        ASSERT_EQ(port.stamps[i], static_cast<std::uint32_t>(c.startTick + 1 + i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PacedFrameTest,
                         ::testing::Values(PacedCase{false, 1, 1000, 35},
                                           PacedCase{false, 16, 0x7FFFFFF0u, 515},
                                           PacedCase{false, 16, 0xFFFFFFF0u, 515},
                                           PacedCase{true, 1, 0xFFFFFFE0u, 69},
                                           PacedCase{true, 16, 0x7FFFFE00u, 1029}));

struct PauseCase {
    std::uint32_t lastTick;
    std::uint32_t now;
};

class PacingPauseTest : public PacingTest, public ::testing::WithParamInterface<PauseCase> {};

// After a pause the counter has already moved on: the first write goes out after one
// read of it, the next waits for the following step.
TEST_P(PacingPauseTest, FirstWriteGoesOutAtOnce) {
    ticks.value = GetParam().lastTick;
    SerialLink paused{port, ticks};
    paused.SetPaced(true);
    ticks.reads = 0;
    ticks.value = GetParam().now;
    ticks.readsPerStep = 4;
    paused.PortOut(2);
    EXPECT_EQ(ticks.reads, 1);
    EXPECT_EQ(port.stamps.front(), GetParam().now);
    paused.PortOut(0);
    EXPECT_EQ(port.stamps.back(), GetParam().now + 1);
    EXPECT_EQ(paused.LastTick(), static_cast<std::int32_t>(GetParam().now + 1));
}

INSTANTIATE_TEST_SUITE_P(Pauses, PacingPauseTest,
                         ::testing::Values(PauseCase{100, 150}, PauseCase{0x7FFFFFF0u, 0x80000005u},
                                           PauseCase{0xFFFFFFF0u, 3}, PauseCase{0xFFFFFFFFu, 0},
                                           // paused for longer than 2^31 ms (24.9 days)
                                           PauseCase{1000, 0x80001000u},
                                           PauseCase{0x90000000u, 0x20000000u}));

struct SwitchCase {
    bool startFast;
    std::size_t switchAfter;
};

class PacingSwitchTest : public PacingTest, public ::testing::WithParamInterface<SwitchCase> {};

// The pace is taken at every write, so a change during a frame counts from the next write.
TEST_P(PacingSwitchTest, ChangeTakesEffectAtTheNextWrite) {
    const SwitchCase c = GetParam();
    link.SetPaced(!c.startFast);
    ticks.readsPerStep = 2;
    port.afterWrite = [&](std::size_t writes) {
        if (writes == c.switchAfter) {
            link.SetPaced(!link.Paced());
        }
    };
    link.WriteRegister(0x01, 0x01);
    ASSERT_EQ(port.readsAtWrite.size(), 35u);
    for (std::size_t i = 1; i < port.readsAtWrite.size(); ++i) {
        const bool paced = (i < c.switchAfter) != c.startFast;
        const bool readTheCounter = port.readsAtWrite[i] > port.readsAtWrite[i - 1];
        EXPECT_EQ(readTheCounter, paced) << "write " << i + 1;
        if (paced && i > c.switchAfter) {
            EXPECT_EQ(port.stamps[i], port.stamps[i - 1] + 1) << "write " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, PacingSwitchTest,
                         ::testing::Values(SwitchCase{false, 10}, SwitchCase{true, 10},
                                           SwitchCase{true, 1}));

}  // namespace
}  // namespace kld::testing
