#include "sim_window/sim_window.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>

#include "tests/support/simulated_bench.h"

namespace kld {
namespace {

// Counts the paint events a widget receives and keeps the region of the last one.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QRegion lastRegion;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastRegion = static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

int FrameMilliseconds() {
    const double rate = QGuiApplication::primaryScreen()->refreshRate();
    return static_cast<int>(std::lround(1000.0 / (rate > 1.0 ? rate : 60.0)));
}

class SimWindowTest : public ::testing::Test {
protected:
    SimWindowTest() : window(bench.chain, bench.link) {}

    void SetUp() override {
        window.installEventFilter(&counter);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SettleAndForgetPaints();
    }

    // Lets several frames pass, so every repaint the window asked for has happened.
    void LetFramesPass() { QTest::qWait(6 * FrameMilliseconds()); }

    void SettleAndForgetPaints() {
        LetFramesPass();
        counter.paints = 0;
    }

    testing::SimulatedBench bench{1};
    SimWindow window;
    PaintCounter counter;
};

TEST_F(SimWindowTest, IsAModelessWindowThatCanBeMinimisedButHasNoCloseBox) {
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Simulated driver chain \u2014 LPT1 378h"));
}

TEST_F(SimWindowTest, ClosesWhenTheProgramClosesIt) {
    // The program's own close at exit must not be refused, or quitting would stall.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SimWindowTest, IgnoresTheWindowManagersClose) {
    // A close event that reaches the native window from outside the program is the way
    // the window manager's close (Alt+F4, a close box it draws anyway) arrives.
    QCloseEvent close;
    QCoreApplication::sendEvent(window.windowHandle(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SimWindowTest, DoesNotRepaintWhileNothingLatches) {
    LetFramesPass();
    LetFramesPass();
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(SimWindowTest, CoalescesManyLatchesIntoOneRepaint) {
    const std::uint64_t before = bench.chain.LatchCount();
    bench.Write(1, "0C", "01");
    for (int value = 0; value < 50; ++value) {
        bench.Write(1, "01", value % 2 == 0 ? "7E" : "30");
    }
    ASSERT_GE(bench.chain.LatchCount(), before + 51);
    // The writes cost no repaint of their own: nothing is painted until the next frame.
    EXPECT_EQ(counter.paints, 0);

    LetFramesPass();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(SimWindowTest, AWriteRepaintsOnlyTheRowOfTheDriverItReached) {
    bench.chain.SetLength(3);
    bench.link.SetChainLength(3);
    // Every driver latches once, so the next write changes the last frame of one only.
    bench.link.WriteNoOp();
    SettleAndForgetPaints();

    bench.Write(2, "0A", "05");
    LetFramesPass();
    ASSERT_EQ(counter.paints, 1);
    const QRect painted = counter.lastRegion.boundingRect();
    // Driver 2's row is the middle third of the window.
    EXPECT_GT(painted.top(), window.height() / 4);
    EXPECT_LT(painted.bottom(), window.height() * 3 / 4);
}

TEST_F(SimWindowTest, LatchesThatChangeNothingShownCostNoRepaint) {
    // The test stream's No-Op frames latch over and over; only the first one changes a row.
    bench.link.WriteNoOp();
    SettleAndForgetPaints();

    const std::uint64_t before = bench.chain.LatchCount();
    for (int frame = 0; frame < 100; ++frame) {
        bench.link.WriteNoOp();
        if (frame % 50 == 0) {
            LetFramesPass();
        }
    }
    ASSERT_GT(bench.chain.LatchCount(), before);
    LetFramesPass();
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(SimWindowTest, FollowsTheChainLength) {
    const QSize oneDriver = window.size();

    bench.chain.SetLength(2);
    LetFramesPass();
    const QSize twoDrivers = window.size();
    EXPECT_GE(counter.paints, 1);

    bench.chain.SetLength(4);
    LetFramesPass();
    const QSize fourDrivers = window.size();

    // Rows stack with the same pitch; the width does not depend on the count.
    const int pitch = twoDrivers.height() - oneDriver.height();
    EXPECT_GT(pitch, 0);
    EXPECT_EQ(fourDrivers.height(), oneDriver.height() + 3 * pitch);
    EXPECT_EQ(fourDrivers.width(), oneDriver.width());

    bench.chain.SetLength(1);
    LetFramesPass();
    EXPECT_EQ(window.size(), oneDriver);
}

TEST_F(SimWindowTest, AFullChainStillFitsTheScreen) {
    bench.chain.SetLength(4);
    LetFramesPass();
    const QSize fourDrivers = window.size();

    bench.chain.SetLength(sim::DriverChain::kMaxDrivers);
    LetFramesPass();
    // The test screen is far lower than sixteen rows at full size.
    const int screenHeight = window.screen()->availableGeometry().height();
    ASSERT_GT(fourDrivers.height() * 4, screenHeight);
    EXPECT_LE(window.frameGeometry().height(), screenHeight);
    EXPECT_GT(window.height(), fourDrivers.height());
    // Shrunk as a whole, so the digits keep their shape.
    EXPECT_LT(window.width(), fourDrivers.width());
}

TEST_F(SimWindowTest, CatchesUpWithChangesMadeWhileHidden) {
    const QSize oneDriver = window.size();
    bench.chain.SetLength(3);
    window.hide();
    bench.chain.SetLength(4);
    bench.link.SetPortBase(632);

    window.show();
    // Right as it reappears, not one frame later.
    EXPECT_GT(window.height(), oneDriver.height());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Simulated driver chain \u2014 LPT2 278h"));
}

TEST_F(SimWindowTest, TitleFollowsThePortWithoutARepaint) {
    bench.link.SetPortBase(632);
    LetFramesPass();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Simulated driver chain \u2014 LPT2 278h"));
    EXPECT_EQ(counter.paints, 0);

    bench.link.SetPortBase(888);
    LetFramesPass();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Simulated driver chain \u2014 LPT1 378h"));
}

}  // namespace
}  // namespace kld
