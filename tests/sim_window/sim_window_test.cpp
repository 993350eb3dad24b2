#include "sim_window/sim_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "resources/program_icon.h"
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

// Counts the timer events the whole program receives: each is a wake-up, and a program
// with nothing to show has none.
class WakeUpCounter : public QObject {
public:
    WakeUpCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WakeUpCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    WakeUpCounter(const WakeUpCounter&) = delete;
    WakeUpCounter& operator=(const WakeUpCounter&) = delete;

    int wakeUps = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++wakeUps;
        }
        return QObject::eventFilter(watched, event);
    }
};

int FrameMilliseconds() {
    const double rate = QGuiApplication::primaryScreen()->refreshRate();
    return static_cast<int>(std::lround(1000.0 / (rate > 1.0 ? rate : 60.0)));
}

bool AnyTimerActive(const QObject& owner) {
    const QList<QTimer*> timers = owner.findChildren<QTimer*>();
    return std::any_of(timers.begin(), timers.end(),
                       [](const QTimer* timer) { return timer->isActive(); });
}

class SimWindowTest : public ::testing::Test {
protected:
    SimWindowTest() : window(bench.chain) {}

    void SetUp() override {
        window.installEventFilter(&counter);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SettleAndForgetPaints();
    }

    // Lets several frames pass, so every repaint the window asked for has happened.
    static void LetFramesPass() { QTest::qWait(6 * FrameMilliseconds()); }

    void SettleAndForgetPaints() {
        LetFramesPass();
        counter.paints = 0;
    }

    void SetDrivers(int drivers) {
        bench.chain.SetDrivers(drivers);
        bench.link.SetDrivers(drivers);
    }

    // The colour at the left end of driver number's row, in the mark's padding, left of
    // its label. Drawing it paints the whole window once more.
    QColor RowEdgeColour(int number) {
        const QImage image = window.grab().toImage();
        const QRect row = window.RowRect(number - 1);
        return image.pixelColor(row.left() + 1, row.center().y());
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

TEST_F(SimWindowTest, TheWindowManagersCloseMinimisesIt) {
    // A close event that reaches the native window from outside the program is the way
    // the window manager's close (Alt+F4, a close box it draws anyway) arrives.
    QCloseEvent close;
    QCoreApplication::sendEvent(window.windowHandle(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
}

TEST_F(SimWindowTest, SleepsWhileNothingChanges) {
    const WakeUpCounter timers;
    LetFramesPass();
    LetFramesPass();
    EXPECT_EQ(timers.wakeUps, 0);
    EXPECT_FALSE(AnyTimerActive(window));
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(SimWindowTest, AChangeWakesItOnceAndItSleepsAgain) {
    const WakeUpCounter timers;
    bench.Write(1, "0C", "01");
    // The write itself paints nothing: the repaint waits for the next frame.
    EXPECT_TRUE(AnyTimerActive(window));
    EXPECT_EQ(counter.paints, 0);

    LetFramesPass();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(timers.wakeUps, 1);
    EXPECT_FALSE(AnyTimerActive(window));

    LetFramesPass();
    EXPECT_EQ(timers.wakeUps, 1);
}

TEST_F(SimWindowTest, CoalescesManyLatchesIntoOneRepaint) {
    const std::uint64_t before = bench.chain.LatchCount();
    bench.Write(1, "0C", "01");
    for (int value = 0; value < 50; ++value) {
        bench.Write(1, "01", value % 2 == 0 ? "7E" : "30");
    }
    ASSERT_GE(bench.chain.LatchCount(), before + 51);
    EXPECT_EQ(counter.paints, 0);

    LetFramesPass();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(SimWindowTest, AWriteRepaintsOnlyTheRowOfTheDriverItReached) {
    SetDrivers(3);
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

    SetDrivers(2);
    LetFramesPass();
    const QSize twoDrivers = window.size();
    EXPECT_GE(counter.paints, 1);

    SetDrivers(4);
    LetFramesPass();
    const QSize fourDrivers = window.size();

    // Rows stack with the same pitch; the width does not depend on the count.
    const int pitch = twoDrivers.height() - oneDriver.height();
    EXPECT_GT(pitch, 0);
    EXPECT_EQ(fourDrivers.height(), oneDriver.height() + 3 * pitch);
    EXPECT_EQ(fourDrivers.width(), oneDriver.width());

    SetDrivers(1);
    LetFramesPass();
    EXPECT_EQ(window.size(), oneDriver);
}

TEST_F(SimWindowTest, AFullChainStillFitsTheScreen) {
    SetDrivers(sim::DriverChain::kMaxDrivers);
    LetFramesPass();
    // The test screen is far lower than sixteen rows at full size: shrunk as a whole.
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LT(window.Scale(), 1.0);
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
    for (int index = 0; index < sim::DriverChain::kMaxDrivers; ++index) {
        SCOPED_TRACE(index + 1);
        EXPECT_TRUE(window.rect().contains(window.RowRect(index)));
    }
}

TEST_F(SimWindowTest, CatchesUpWithChangesMadeWhileHidden) {
    const QSize oneDriver = window.size();
    window.hide();
    const WakeUpCounter timers;
    SetDrivers(3);
    bench.Write(3, "0C", "01");
    LetFramesPass();
    EXPECT_EQ(timers.wakeUps, 0);

    window.show();
    // Right as it reappears, not one frame later.
    EXPECT_GT(window.height(), oneDriver.height());
}

TEST_F(SimWindowTest, SleepsWhileMinimisedAndCatchesUpWhenRestored) {
    window.showMinimized();
    const WakeUpCounter timers;
    bench.Write(1, "0A", "07");
    LetFramesPass();
    EXPECT_EQ(timers.wakeUps, 0);
    EXPECT_EQ(counter.paints, 0);

    window.showNormal();
    LetFramesPass();
    // It shows what a window opened now on the same chain shows (the new window takes
    // over the chain's observer, which ends the test's use of the first one).
    SimWindow fresh(bench.chain);
    EXPECT_EQ(window.grab().toImage(), fresh.grab().toImage());
}

// A chain wired on its own shows it: the title says how, and the drivers behind a broken
// link are veiled and say why, however alike their registers are to those before it.
TEST_F(SimWindowTest, ShowsTheChainsOwnWiring) {
    bench.chain.SetWiring({.drivers = 4, .brokenAfter = 2});
    LetFramesPass();
    EXPECT_EQ(window.windowTitle().toStdString(),
              "Simulated driver chain \u2014 LPT1 378h \u2014 4 drivers, link after driver 2 "
              "broken");
    const QImage image = window.grab().toImage();
    // Each row right of its label ("Driver 3"), which alone differs between like rows.
    const auto row = [&](int number) {
        const QRect strip = window.RowRect(number - 1);
        return image.copy(strip.adjusted(strip.width() / 5, 0, 0, 0));
    };
    // Drivers 1 and 2, and 3 and 4, hold the same power-up registers; only the break sets
    // them apart.
    EXPECT_EQ(row(3), row(4));
    EXPECT_NE(row(2), row(3));

    bench.chain.SetWiring({});
    LetFramesPass();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Simulated driver chain \u2014 LPT1 378h"));
}

TEST_F(SimWindowTest, TitleNamesThePortWithoutARepaint) {
    window.SetPortName("LPT2 278h");
    LetFramesPass();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Simulated driver chain \u2014 LPT2 278h"));
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(SimWindowTest, MarksTheCurrentDriversRow) {
    SetDrivers(3);
    LetFramesPass();
    const QColor highlight = window.palette().highlight().color();
    const QColor background = window.palette().window().color();
    ASSERT_NE(highlight, background);
    EXPECT_EQ(RowEdgeColour(1), highlight);
    EXPECT_EQ(RowEdgeColour(2), background);
    SettleAndForgetPaints();

    window.SetCurrentDriver(2);
    LetFramesPass();
    // Only the two rows whose mark moved.
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(counter.lastRegion.intersects(window.RowRect(0)));
    EXPECT_FALSE(counter.lastRegion.intersects(window.RowRect(2)));
    EXPECT_EQ(RowEdgeColour(1), background);
    EXPECT_EQ(RowEdgeColour(2), highlight);
    EXPECT_EQ(RowEdgeColour(3), background);

    // Global write reaches every driver: none is marked.
    window.SetCurrentDriver(0);
    LetFramesPass();
    EXPECT_EQ(RowEdgeColour(2), background);
}

TEST(SimWindowIconTest, CarriesTheProgramsIcon) {
    const QIcon icon = ProgramIcon();
    const QImage drawn = icon.pixmap(32).toImage();
    ASSERT_FALSE(drawn.isNull()) << "the icon's resource or the SVG plugin is missing";
    // Not an empty square: the drawing itself was read.
    EXPECT_GT(drawn.pixelColor(16, 16).alpha(), 0);

    QApplication::setWindowIcon(icon);
    testing::SimulatedBench bench(1);
    const SimWindow window(bench.chain);
    EXPECT_EQ(window.windowIcon().pixmap(32).toImage(), drawn);
    QApplication::setWindowIcon(QIcon());
}

// A main window somewhere on the screen, and the display placed beside it.
class SimWindowPlacementTest : public SimWindowTest {
protected:
    void SetUp() override {
        SimWindowTest::SetUp();
        screen = window.screen()->availableGeometry();
        mainWindow.setFixedSize(screen.width() / 3, screen.height() / 3);
        mainWindow.move(screen.right() + 1 - mainWindow.width(), screen.top());
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        window.PlaceBeside(mainWindow);
    }

    void ExpectBesideTheMainWindow() {
        EXPECT_TRUE(screen.contains(window.frameGeometry()));
        EXPECT_FALSE(window.frameGeometry().intersects(mainWindow.frameGeometry()));
    }

    QRect screen;
    QWidget mainWindow;
};

TEST_F(SimWindowPlacementTest, StaysBesideTheMainWindowAsTheChainGrows) {
    ExpectBesideTheMainWindow();
    for (const int drivers : {4, 16, 2}) {
        SCOPED_TRACE(drivers);
        SetDrivers(drivers);
        LetFramesPass();
        ExpectBesideTheMainWindow();
    }
}

TEST_F(SimWindowPlacementTest, FollowsTheMainWindow) {
    // As when the window manager adds the main window's frame, or the user drags it.
    mainWindow.move(screen.left(), screen.bottom() + 1 - mainWindow.height());
    QTest::qWait(FrameMilliseconds());
    ExpectBesideTheMainWindow();
}

}  // namespace
}  // namespace kld
