/*
 * Plays a user who starts, stops and closes the help window's No-Op stream, then checks the port
 * writes recorded on a simulated chain. A run opens the window and spins a local event loop, in
 * which the scripted steps and the stream take turns, until the window is destroyed. A script
 * therefore has to end with a step that closes the window. Steps look the window up when they run,
 * because it does not exist yet when the script is written. Afterwards the recorded writes are
 * split into frames and compared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

#include "help_window/connection_help.h"
#include "ports/port_io.h"
#include "tests/help_window/scripted_user.h"
#include "tests/support/chain_bench.h"
#include "utility_window/register_utility.h"

namespace kld::testing {
namespace {

using Step = ScriptedUser::Step;

// A closed window that still awaits deletion is hidden and so not found. Null means that no help
// window is showing.
ConnectionHelp* OpenHelpWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<ConnectionHelp*>(widget); help && help->isVisible()) {
            return help;
        }
    }
    return nullptr;
}

QPushButton& HelpButton(const char* name) {
    ConnectionHelp* help = OpenHelpWindow();
    EXPECT_NE(help, nullptr);
    return *help->findChild<QPushButton*>(QString::fromLatin1(name));
}

void Click(const char* name) { QTest::mouseClick(&HelpButton(name), Qt::LeftButton); }

bool PowerUpRegisters(const sim::Driver& driver) {
    const sim::DriverRegisters& r = driver.Registers();
    // A value-initialised array holds only zeros, so one comparison covers all the digits.
    return r.digits == decltype(r.digits){} && r.decodeMode == 0 && r.intensity == 0 &&
           r.scanLimit == 0 && r.shutdown == 0 && r.displayTest == 0;
}

bool HelpWindowShown() { return OpenHelpWindow() != nullptr; }

// For steps that check the focus: a widget has it only while its window is active, which can come
// some passes after the window shows.
bool HelpWindowActive() { return HelpWindowShown() && OpenHelpWindow()->isActiveWindow(); }

// Also the way out for a script that got stuck: closing the window ends the loop in RunHelpWindow.
// With no window open it does nothing.
void CloseHelpWindow() {
    if (ConnectionHelp* help = OpenHelpWindow()) {
        help->close();
    }
}

class TestStreamTest : public ::testing::Test {
protected:
    TestStreamTest() {
        // The main window is always open, and the simulated chain's display may be too;
        // neither keeps the loop running once the help window has closed.
        mainWindow_.show();
        displayWindow_.show();
    }

    void Build(int drivers) { bench_ = std::make_unique<ChainBench>(drivers); }

    // Opens the help window as the main window's button does, and serves events until it
    // has closed, the user acting as scripted.
    void Run(std::vector<Step> steps) { RunHelpWindow(bench_->core, std::move(steps)); }

    static void RunHelpWindow(BenchSession& bench, std::vector<Step> steps) {
        // Its timer is already started here but fires only once events are served, so the first
        // step cannot run before the window is open.
        ScriptedUser user(std::move(steps), CloseHelpWindow);
        QPointer<ConnectionHelp> window;
        ConnectionHelp::ShowOne(window, bench);
        QEventLoop loop;
        // Tied to destruction, not to closing, so the window is completely gone when the checks
        // below run. Connected before the loop starts, so the signal cannot be missed.
        QObject::connect(window.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop also ends when a stuck script has its window closed; this tells that ending
        // from a script played to its end.
        EXPECT_TRUE(user.Finished());
        EXPECT_EQ(OpenHelpWindow(), nullptr);
    }

    // Once the window has closed, nothing more goes out however long events are served.
    void ExpectStreamEnded() {
        // A timer still running after the close would add writes during the passes below.
        const std::size_t writes = PortWrites();
        for (int pass = 0; pass < 20; ++pass) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(PortWrites(), writes) << "the stream went on after the window closed";
    }

    std::size_t PortWrites() const { return bench_->port.Events().size(); }

    // Whole No-Op writes so far; a write takes 32 port writes per driver and 3 more.
    std::size_t NoOpWrites() const {
        // The division drops a write still under way: with one driver a write takes 35 port
        // writes, so 34 count as none and 70 as two. Register writes from elsewhere have the same
        // length and are counted too.
        return PortWrites() / (32 * static_cast<std::size_t>(bench_->setup.Drivers()) + 3);
    }

    std::function<bool()> AfterMoreWrites(std::size_t count) {
        // Counting starts when the step is first checked, not when the script is built, at which
        // point nothing has been sent. SIZE_MAX marks a start not yet taken. If 4 writes are out
        // at the first check and `count` is 3, the step comes due at 7.
        return [this, count, from = std::make_shared<std::size_t>(SIZE_MAX)] {
            if (*from == SIZE_MAX) {
                *from = NoOpWrites();
            }
            return NoOpWrites() >= *from + count;
        };
    }

    // Every port write so far, split into whole register writes.
    std::vector<WriteFrames> Writes() const {
        // There is no value when the recording does not divide into whole writes. The failure is
        // then recorded and the list comes back empty, which the callers' own size checks also
        // catch.
        const auto writes = SplitIntoWrites(bench_->port.WrittenValues(), bench_->setup.Drivers());
        EXPECT_TRUE(writes.has_value()) << "a write was cut into by another";
        return writes.value_or(std::vector<WriteFrames>{});
    }

    QWidget mainWindow_;
    QWidget displayWindow_;
    std::unique_ptr<ChainBench> bench_;
};

TEST_F(TestStreamTest, OpeningAndClosingWithoutStartSendsNothing) {
    Build(1);
    Run({{HelpWindowActive,
          [] {
              EXPECT_TRUE(HelpButton("cmdStartTestNoOps").isEnabled());
              EXPECT_FALSE(HelpButton("cmdStopTestNoOps").isEnabled());
              EXPECT_TRUE(HelpButton("cmdStartTestNoOps").hasFocus());
          }},
         {ScriptedUser::AfterPasses(5), [] { Click("cmdExit"); }}});
    // Port writes are counted here, not whole register writes, so even a single change of a line
    // would fail.
    EXPECT_EQ(PortWrites(), 0u);
    ExpectStreamEnded();
}

TEST_F(TestStreamTest, StartStopStartSendsOnlyWhileOn) {
    Build(1);
    std::size_t writesAtStop = 0;
    Run({{HelpWindowShown, [] { Click("cmdStartTestNoOps"); }},
         {AfterMoreWrites(3),
          [&] {
              Click("cmdStopTestNoOps");
              // Read straight after the click, with no events served in between, so any later
              // increase was sent after Stop.
              writesAtStop = PortWrites();
              EXPECT_FALSE(HelpButton("cmdStopTestNoOps").isEnabled());
              EXPECT_TRUE(HelpButton("cmdStartTestNoOps").isEnabled());
          }},
         {ScriptedUser::AfterPasses(5),
          [&] {
              EXPECT_EQ(PortWrites(), writesAtStop) << "the stream went on after Stop";
              Click("cmdStartTestNoOps");
          }},
         {AfterMoreWrites(3), [] { Click("cmdExit"); }}});

    ExpectStreamEnded();
    const auto writes = Writes();
    // At least three writes before Stop and three after the second Start.
    EXPECT_GE(writes.size(), 6u);
    for (const WriteFrames& write : writes) {
        // The register is in the high byte and the data in the low one: register 0 with data FF.
        EXPECT_EQ(write, WriteFrames{0x00FF});
    }
    EXPECT_TRUE(PowerUpRegisters(bench_->chain.driver(1))) << "a No-Op changes no register";
}

struct StreamCloser {
    const char* name;
    std::function<void()> close;
    // Lets GoogleTest print the parameter by its name instead of as raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const StreamCloser& c) {
        return out << c.name;
    }
};

class TestStreamCloseTest : public TestStreamTest,
                            public ::testing::WithParamInterface<StreamCloser> {};

TEST_P(TestStreamCloseTest, ClosingStopsTheStreamAndReopeningStartsStopped) {
    Build(1);
    Run({{HelpWindowShown, [] { Click("cmdStartTestNoOps"); }},
         {AfterMoreWrites(2), GetParam().close}});
    ExpectStreamEnded();
    // The bench outlives the window, so the count runs on into the second run, which opens a new
    // window on the same port.
    const std::size_t writesBefore = PortWrites();

    Run({{HelpWindowShown,
          [] {
              EXPECT_TRUE(HelpButton("cmdStartTestNoOps").isEnabled());
              EXPECT_FALSE(HelpButton("cmdStopTestNoOps").isEnabled());
          }},
         {ScriptedUser::AfterPasses(5), [] { Click("cmdExit"); }}});
    EXPECT_EQ(PortWrites(), writesBefore) << "the reopened window sent without Start";
}

// The closers are functions because no window exists when the tests are registered. The name
// becomes the end of the test's name, so it may hold only letters, digits and underscores. Alt+X
// is the shortcut from the caption "E&xit".
INSTANTIATE_TEST_SUITE_P(
    Ways, TestStreamCloseTest,
    ::testing::Values(
        StreamCloser{"ExitButton", [] { Click("cmdExit"); }},
        StreamCloser{"EscKey", [] { QTest::keyClick(OpenHelpWindow(), Qt::Key_Escape); }},
        StreamCloser{"ExitAccelerator",
                     [] { QTest::keyClick(OpenHelpWindow(), Qt::Key_X, Qt::AltModifier); }},
        StreamCloser{"CloseBox", [] { OpenHelpWindow()->close(); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(TestStreamTest, SixteenDriversGetANoOpFrameEachAndOneLatch) {
    Build(16);
    Run({{HelpWindowShown, [] { Click("cmdStartTestNoOps"); }},
         {AfterMoreWrites(2), [] { Click("cmdExit"); }}});
    const auto writes = Writes();
    ASSERT_GE(writes.size(), 2u);
    for (const WriteFrames& write : writes) {
        // Parentheses make sixteen equal frames; braces would make a list of two, 16 and 0x00FF.
        EXPECT_EQ(write, WriteFrames(16, 0x00FF));
    }
    // 32 * 16 + 3 = 515 for each write, so nothing reached the port outside whole writes.
    EXPECT_EQ(PortWrites(), writes.size() * 515);
    // One latch for the whole chain, not one for each driver.
    EXPECT_EQ(LatchedFrames(bench_->port.WrittenValues()).size(), writes.size());
}

TEST_F(TestStreamTest, AMainWindowWriteLandsWholeBetweenTwoNoOpWrites) {
    Build(2);
    // With auto-increment on, a stream that moved the current driver would be found out by the
    // last check.
    bench_->setup.SetAutoIncrement(true);
    bench_->setup.SetCurrentDriver(2);
    Run({{HelpWindowShown, [] { Click("cmdStartTestNoOps"); }},
         {AfterMoreWrites(2),
          // What a register row's Write button does from the main window.
          [&] { bench_->core.Write(0x03, 0x3F); }},
         {AfterMoreWrites(2), [] { Click("cmdExit"); }}});

    const auto writes = Writes();
    // The frame for the driver farthest along goes out first, as later frames push it on: driver 2
    // gets register 3 with data 3F and driver 1 a No-Op.
    const WriteFrames digitWrite{0x033F, 0x00FF};
    EXPECT_EQ(std::count(writes.begin(), writes.end(), digitWrite), 1);
    // Every write but that one must be a pair of No-Ops, which rules out a damaged or mixed one.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), WriteFrames{0x00FF, 0x00FF}),
              static_cast<std::ptrdiff_t>(writes.size()) - 1);
    // Registers for digits count from 1 and the array from 0, so register 3 is digits[2].
    EXPECT_EQ(bench_->chain.driver(2).Registers().digits[2], 0x3F);
    EXPECT_TRUE(PowerUpRegisters(bench_->chain.driver(1)));
    // Only the write moved the current driver on, from the last to the first: the stream
    // itself never moves it, auto-increment or not.
    EXPECT_EQ(bench_->setup.CurrentDriver(), 1);
}

TEST_F(TestStreamTest, AModalUtilityWindowHoldsTheStream) {
    Build(1);
    std::size_t writesAtOpen = 0;
    // Looks for the utility itself, so the count in the step that waits for it is taken with the
    // modal window already up.
    const auto utilityOpen = [] {
        return qobject_cast<RegisterUtility*>(QApplication::activeModalWidget()) != nullptr;
    };
    Run({{HelpWindowShown, [] { Click("cmdStartTestNoOps"); }},
         {AfterMoreWrites(2),
          [&] {
              // Posted, because exec returns only when the utility closes: called directly it
              // would hold this step, and the later step that closes the utility would never run.
              QTimer::singleShot(0, [&] {
                  RegisterUtility utility(bench_->core);
                  utility.exec();
              });
          }},
         {utilityOpen, [&] { writesAtOpen = PortWrites(); }},
         {ScriptedUser::AfterPasses(5),
          [&] {
              EXPECT_EQ(PortWrites(), writesAtOpen) << "a No-Op went out under the utility";
              // Lets exec return, which also destroys the utility and leaves the stream free to go
              // on.
              QApplication::activeModalWidget()->close();
          }},
         {AfterMoreWrites(2), [] { Click("cmdExit"); }}});
    EXPECT_GT(PortWrites(), writesAtOpen) << "the stream resumed after the utility closed";
}

TEST_F(TestStreamTest, OpeningAgainWhileOpenBringsTheSameWindowToTheFront) {
    Build(1);
    bool innerReturned = false;
    QPointer<ConnectionHelp> firstWindow;
    Run({{HelpWindowShown,
          [&] {
              firstWindow = OpenHelpWindow();
              Click("cmdStartTestNoOps");
          }},
         {AfterMoreWrites(1),
          [&] {
              // The main window's button pressed again, many times, while the stream runs.
              QTimer::singleShot(0, [&] {
                  for (int press = 0; press < 1000; ++press) {
                      // A fresh copy for each press, so a window that ShowOne put in its place
                      // would differ from the first one.
                      QPointer<ConnectionHelp> shown = firstWindow;
                      ConnectionHelp::ShowOne(shown, bench_->core);
                      EXPECT_EQ(shown, firstWindow);
                  }
                  // Reached only after the last press; without this flag the test could pass with
                  // the posted presses never run.
                  innerReturned = true;
              });
          }},
         {AfterMoreWrites(3), [&] {
              EXPECT_EQ(OpenHelpWindow(), firstWindow);
              EXPECT_TRUE(HelpButton("cmdStopTestNoOps").isEnabled()) << "still the same state";
              Click("cmdExit");
          }}});
    EXPECT_TRUE(innerReturned);
    ExpectStreamEnded();
}

// The port failure is a notice over the help window that holds nothing: no modal window
// opens, and the help window's Exit works while the notice is open.
TEST_F(TestStreamTest, AnUnreachablePortStopsTheStreamAndSaysWhy) {
    // Declared before the bench that borrows it, so it is still there when the bench is destroyed.
    UnreachablePort port;
    BenchSession bench(OnBorrowedPort(port));
    QString shown;
    // Starts as true so that the last check fails if the step that reads the notice never runs.
    bool modal = true;
    // Looked up afresh on each call, with null both when the window is gone and when it has no
    // notice yet.
    const auto notice = []() -> QMessageBox* {
        ConnectionHelp* help = OpenHelpWindow();
        return help != nullptr ? help->findChild<QMessageBox*>() : nullptr;
    };
    // Called with this test's own bench: the fixture's is not built here, so Run and the helpers
    // that count its writes cannot be used.
    RunHelpWindow(bench, {{HelpWindowShown, [] { Click("cmdStartTestNoOps"); }},
                          {[&] { return notice() != nullptr && notice()->isVisible(); },
                           [&] {
                               // Copied while the notice is open, since it is a child of the help
                               // window and is destroyed with it.
                               shown = notice()->text();
                               modal = QApplication::activeModalWidget() != nullptr;
                           }},
                          {ScriptedUser::AfterPasses(3), [&] {
                               EXPECT_FALSE(OpenHelpWindow()->TestStreamOn());
                               EXPECT_TRUE(HelpButton("cmdStartTestNoOps").isEnabled());
                               EXPECT_FALSE(HelpButton("cmdStopTestNoOps").isEnabled());
                               Click("cmdExit");
                           }}});
    EXPECT_EQ(shown, UnreachablePort::kReason);
    EXPECT_FALSE(modal);
}

}  // namespace
}  // namespace kld::testing
