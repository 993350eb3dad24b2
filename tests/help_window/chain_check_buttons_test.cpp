/*
 * Presses the connection help window's chain check and identify buttons against a simulated chain
 * of drivers, then checks the message boxes shown and what changed in the bench. The fixture takes
 * the number of drivers wired and the number set up separately, so a test can make them disagree.
 * A message box keeps the click that opened it from returning, so a test queues its answer on a
 * timer before it clicks. The answer runs while the box is open, and the assertions follow once
 * the click returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "form_kit/twips.h"
#include "help_window/connection_help.h"
#include "tests/support/chain_bench.h"

namespace kld::testing {
namespace {

// Answers the next message box the window opens: `act` reads it and presses a button.
void AnswerMessage(std::function<void(QMessageBox&)> act) {
    // The timer has no parent and outlives this call: it fires inside the message box's own event
    // loop, while the click that opened the box is still waiting.
    auto* timer = new QTimer;
    // Shared, because the lambda's own captures are constant and the count has to grow from one
    // tick to the next.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so that events served while the button is pressed cannot
            // answer twice. Deletion is deferred because this code runs from the timer's own
            // signal.
            timer->stop();
            timer->deleteLater();
            act(*box);
            return;
        }
        // At one try every 10 ms, 500 tries give the box about five seconds to open.
        if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no message box opened";
        }
    });
    timer->start(10);
}

// Captions are compared whole, with the ampersand that marks the shortcut key: "&Keep 3" matches,
// "Keep 3" does not. Without a match the failure is recorded here and the result is null.
QPushButton* ButtonCaptioned(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == caption) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

class ChainCheckButtonsTest : public ::testing::Test {
protected:
    // A simulated chain of `wired` drivers, the bench set up for `set`.
    void Build(int wired, int set, const sim::ChainWiring& wiring = {}) {
        bench_ = std::make_unique<ChainBench>(set);
        bench_->setup.SetDrivers(set);
        bench_->chain.SetWiring(wiring);
        // Set apart from the bench's own number: Build(5, 3) leaves five drivers answering on a
        // bench set up for three.
        bench_->chain.SetDrivers(wired);
        window_ = std::make_unique<ConnectionHelp>(bench_->core);
        window_->show();
    }
    void Click(const char* name) {
        QTest::mouseClick(window_->findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    }
    // Presses "Check chain", answers the result with the button captioned `answer`, and
    // gives the result's text and its buttons' captions.
    std::pair<QString, QStringList> Check(const QString& answer) {
        QString text;
        QStringList captions;
        // The answer fills both locals while the click below is still waiting on the box, so they
        // are ready when it returns.
        AnswerMessage([&](QMessageBox& box) {
            text = box.text();
            for (QAbstractButton* button : box.buttons()) {
                captions << button->text();
            }
            if (QPushButton* button = ButtonCaptioned(box, answer)) {
                button->click();
            }
        });
        Click("cmdCheckChain");
        return {text, captions};
    }

    // Declared before the window, which works on this bench's core, so the window is destroyed
    // first.
    std::unique_ptr<ChainBench> bench_;
    std::unique_ptr<ConnectionHelp> window_;
};

TEST_F(ChainCheckButtonsTest, SitInTheStreamButtonsRowAndMoveNothingElse) {
    Build(1, 1);
    // Left, top, width and height in twips. Neighbours stand 228 apart: the first button ends at
    // 2040 + 1452 = 3492 and the next begins at 3720.
    const struct {
        const char* name;
        QRect twips;
        const char* caption;
    } controls[] = {
        {"cmdWalkPatterns", {2040, 5880, 1452, 372}, "Walk segments"},
        {"cmdCheckChain", {3720, 5880, 1452, 372}, "Check chain"},
        {"cmdIdentify", {5400, 5880, 1452, 372}, "Identify drivers"},
        {"cmdStartTestNoOps", {7080, 5880, 1452, 372}, "Start test stream"},
        {"cmdStopTestNoOps", {8760, 5880, 1332, 372}, "Stop test stream"},
        {"cmdExit", {10320, 5880, 1212, 372}, "E&xit"},
    };
    for (const auto& c : controls) {
        auto* button = window_->findChild<QPushButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->geometry(),
                  TwipsRect({c.twips.left(), c.twips.top(), c.twips.width(), c.twips.height()}))
            << c.name;
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_FALSE(button->toolTip().isEmpty()) << c.name;
    }
    // The instructions keep their place, clear of the new buttons.
    auto* instructions = window_->findChild<QWidget*>(QStringLiteral("lblInstructions"));
    // The text ends at 240 + 5532 = 5772 twips, 108 above the button row at 5880.
    EXPECT_EQ(instructions->geometry(), TwipsRect({7200, 240, 4428, 5532}));
    EXPECT_FALSE(instructions->geometry().intersects(
        window_->findChild<QWidget*>(QStringLiteral("cmdIdentify"))->geometry()));
}

TEST_F(ChainCheckButtonsTest, OffersTheCountFoundAndSetsItWhenTakenUp) {
    Build(5, 3);
    const auto [text, captions] = Check(QStringLiteral("&Set 5 drivers"));
    EXPECT_EQ(text.toStdString(),
              "5 drivers answer, but the bench is set up for 3. Set the number of drivers to 5, "
              "or look for the modules that are missing from the chain.");
    EXPECT_EQ(captions, (QStringList{"&Set 5 drivers", "&Keep 3"}));
    EXPECT_EQ(bench_->setup.Drivers(), 5);
    // Now they agree: no offer.
    const auto [again, buttons] = Check(QStringLiteral("OK"));
    EXPECT_EQ(again.toStdString(), "5 drivers answer: as many as the bench is set up for.");
    EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST_F(ChainCheckButtonsTest, KeepLeavesTheNumberSet) {
    Build(2, 4);
    // Two drivers answer where four are set up, the opposite mismatch to the test above; only the
    // effect on the setup is checked.
    Check(QStringLiteral("&Keep 4"));
    EXPECT_EQ(bench_->setup.Drivers(), 4);
}

TEST_F(ChainCheckButtonsTest, NoAnswerAndTooLongChainsMakeNoOffer) {
    // The setup stays at 3 in each case, which differs from the 4 or 17 wired, so a count wrongly
    // taken up would show. 17 is the first number past the limit of 16.
    const struct {
        const char* name;
        int wired;
        sim::ChainWiring wiring;
        const char* begins;
    } cases[] = {
        {"broken link", 4, {.brokenAfter = 2}, "No driver answers: DOUT stays low."},
        {"DOUT open", 4, {.doutOpen = true}, "No driver answers: DOUT stays high."},
        {"17 drivers", 17, {}, "17 drivers answer: more than the 16 the bench drives."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.wired, 3, c.wiring);
        const auto [text, captions] = Check(QStringLiteral("OK"));
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.begins))) << text.toStdString();
        EXPECT_EQ(captions, QStringList{"OK"});
        EXPECT_EQ(bench_->setup.Drivers(), 3);
    }
}

TEST_F(ChainCheckButtonsTest, IdentifySaysWhatItOverwritesAndCancelSendsNothing) {
    Build(3, 3);
    // Drops what building the bench and the window may have recorded, so an empty log after Cancel
    // speaks for the Identify click alone.
    bench_->port.Clear();
    QString note;
    AnswerMessage([&](QMessageBox& box) {
        note = box.text();
        box.button(QMessageBox::Cancel)->click();
    });
    Click("cmdIdentify");
    EXPECT_TRUE(note.contains(QStringLiteral("overwrites"))) << note.toStdString();
    EXPECT_TRUE(bench_->port.Events().empty());

    AnswerMessage(
        [](QMessageBox& box) { ButtonCaptioned(box, QStringLiteral("&Identify"))->click(); });
    Click("cmdIdentify");
    // Drivers count from 1 and each must hold its own number in its first digit, 2 in driver 2, so
    // frames that land one place along the chain fail here.
    for (int d = 1; d <= 3; ++d) {
        const sim::DriverRegisters& registers = bench_->chain.driver(d).Registers();
        EXPECT_EQ(registers.digits[0], d) << "driver " << d;
        EXPECT_EQ(registers.shutdown, 1) << "driver " << d;
    }
}

}  // namespace
}  // namespace kld::testing
