#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "help_window/connection_help.h"
#include "ports/port_io.h"
#include "tests/support/borrowed_port.h"
#include "tests/support/chain_bench.h"
#include "tests/support/pattern_steps.h"

namespace kld::testing {
namespace {

// Far longer than the walk needs: only a walk that stopped or never started gets there.
constexpr int kLongestWaitMs = 20000;

QPushButton& Button(ConnectionHelp& window, const char* name) {
    return *window.findChild<QPushButton*>(QString::fromLatin1(name));
}

void Click(ConnectionHelp& window, const char* name) {
    QTest::mouseClick(&Button(window, name), Qt::LeftButton);
}

// The latches of the segment walk's steps, then the digit walk's, as the manual describes them.
std::vector<WriteFrames> WalkLatches(int drivers) {
    std::vector<WriteFrames> latches;
    for (const char* pattern : {"segments", "digits"}) {
        for (const ExpectedStep& step : ExpectedSteps(pattern)) {
            for (const WriteFrames& latch : LatchesOf(step, drivers)) {
                latches.push_back(latch);
            }
        }
    }
    return latches;
}

class PatternWalkTest : public ::testing::Test {
protected:
    std::vector<WriteFrames> Latches() const { return LatchedFrames(bench.port.WrittenValues()); }
    bool LatchedAtLeast(std::size_t count) const {
        return QTest::qWaitFor([&] { return Latches().size() >= count; }, kLongestWaitMs);
    }
    // However long events are served, nothing more goes out.
    void ExpectNothingMoreSent() {
        const std::size_t writes = bench.port.Events().size();
        QTest::qWait(700);  // longer than a step's hold
        EXPECT_EQ(bench.port.Events().size(), writes) << "the walk went on";
    }
    bool EveryDigitDark() const {
        for (int driver = 1; driver <= kDrivers; ++driver) {
            const auto& digits = bench.chain.driver(driver).Registers().digits;
            if (digits != std::decay_t<decltype(digits)>{}) {
                return false;
            }
        }
        return true;
    }

    static constexpr int kDrivers = 3;
    ChainBench bench{kDrivers};
};

// The button walks every segment, then every digit, of every driver at once, one write per
// turn of the event loop, and goes on until it is pressed again; then every digit is dark
// and nothing more is sent. The setup the main window shows is left as it was.
TEST_F(PatternWalkTest, TheButtonWalksSegmentsThenDigitsUntilPressedAgain) {
    bench.setup.SetCurrentDriver(2);
    ConnectionHelp window(bench.core);
    window.show();
    EXPECT_EQ(Button(window, "cmdWalkPatterns").text(), "Walk segments");

    Click(window, "cmdWalkPatterns");
    EXPECT_TRUE(window.WalkOn());
    EXPECT_EQ(Button(window, "cmdWalkPatterns").text(), "Stop the walk");
    const std::vector<WriteFrames> walk = WalkLatches(kDrivers);
    // The eight segment steps and the first of the digits.
    const std::size_t intoDigits = walk.size() - 7 * 8;
    ASSERT_TRUE(LatchedAtLeast(intoDigits));
    EXPECT_TRUE(window.isVisible());
    Click(window, "cmdWalkPatterns");

    EXPECT_FALSE(window.WalkOn());
    EXPECT_EQ(Button(window, "cmdWalkPatterns").text(), "Walk segments");
    const std::vector<WriteFrames> latches = Latches();
    ASSERT_GE(latches.size(), intoDigits + 8);
    for (std::size_t k = 0; k < intoDigits; ++k) {
        EXPECT_EQ(latches[k], walk[k]) << "latch " << k;
    }
    // Stopped between two writes, then every digit dark.
    const std::vector<WriteFrames> end = LatchesOf(DigitWrites(0x00), kDrivers);
    EXPECT_TRUE(std::equal(end.begin(), end.end(), latches.end() - 8));
    EXPECT_TRUE(EveryDigitDark());
    ExpectNothingMoreSent();
    EXPECT_FALSE(bench.setup.GlobalWrite());
    EXPECT_EQ(bench.setup.CurrentDriver(), 2);
    window.close();
}

struct Closer {
    const char* name;
    void (*close)(ConnectionHelp&);
};

// Whichever way the window closes during a walk, the walk ends with the digits dark, and the
// window opens again with the walk off.
TEST_F(PatternWalkTest, ClosingTheWindowEndsTheWalk) {
    const Closer closers[] = {
        {"Exit", [](ConnectionHelp& window) { Click(window, "cmdExit"); }},
        {"Esc", [](ConnectionHelp& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"close box", [](ConnectionHelp& window) { window.close(); }},
    };
    for (const Closer& closer : closers) {
        SCOPED_TRACE(closer.name);
        ConnectionHelp window(bench.core);
        window.show();
        Click(window, "cmdWalkPatterns");
        ASSERT_TRUE(LatchedAtLeast(Latches().size() + 12));
        closer.close(window);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.WalkOn());
        EXPECT_TRUE(EveryDigitDark());
        ExpectNothingMoreSent();
    }
}

// The stream and the walk take turns: starting one stops the other.
TEST_F(PatternWalkTest, TheStreamAndTheWalkStopEachOther) {
    ConnectionHelp window(bench.core);
    window.show();
    Click(window, "cmdStartTestNoOps");
    Click(window, "cmdWalkPatterns");
    EXPECT_FALSE(window.TestStreamOn());
    EXPECT_TRUE(Button(window, "cmdStartTestNoOps").isEnabled());
    EXPECT_TRUE(window.WalkOn());
    Click(window, "cmdStartTestNoOps");
    EXPECT_TRUE(window.TestStreamOn());
    EXPECT_FALSE(window.WalkOn());
    EXPECT_EQ(Button(window, "cmdWalkPatterns").text(), "Walk segments");
    window.close();
}

// A modal window of the program (the utility, a message) holds the walk while it is open,
// as it holds the stream; the walk goes on once it closes.
TEST_F(PatternWalkTest, AModalWindowHoldsTheWalk) {
    ConnectionHelp window(bench.core);
    window.show();
    Click(window, "cmdWalkPatterns");
    ASSERT_TRUE(LatchedAtLeast(12));
    std::size_t writesAtOpen = 0;
    std::size_t writesAtClose = 0;
    QDialog modal(&window);
    QTimer::singleShot(0, &modal, [&] { writesAtOpen = bench.port.Events().size(); });
    QTimer::singleShot(700, &modal, [&] {
        writesAtClose = bench.port.Events().size();
        modal.accept();
    });
    modal.exec();
    EXPECT_EQ(writesAtClose, writesAtOpen) << "the walk went on under a modal window";
    EXPECT_TRUE(LatchedAtLeast(Latches().size() + 1)) << "the walk did not resume";
    window.close();
}

// A port that cannot be reached stops the walk at its first write and says why.
TEST(PatternWalkPortTest, AnUnreachablePortStopsTheWalkAndSaysWhy) {
    UnreachablePort port;
    BenchSession bench(OnBorrowedPort(port));
    ConnectionHelp window(bench);
    window.show();
    // A notice over the window that holds nothing: no modal window opens.
    Click(window, "cmdWalkPatterns");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<QMessageBox*>() != nullptr; },
                                kLongestWaitMs));
    auto* notice = window.findChild<QMessageBox*>();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(notice->text(), UnreachablePort::kReason);
    EXPECT_FALSE(window.WalkOn());
    EXPECT_EQ(Button(window, "cmdWalkPatterns").text(), "Walk segments");
    window.close();
}

}  // namespace
}  // namespace kld::testing
