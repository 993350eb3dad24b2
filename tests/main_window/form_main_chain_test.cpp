// The driver chain controls and what they set up.
#include "tests/main_window/form_main_fixture.h"

namespace kld::testing {
namespace {

// ---- The chain controls ----

TEST_F(FormMainTest, MoreDriversEnableTheChainControls) {
    StartShown();
    // Collects the driver count at each change notice, so the list checked below also proves that
    // each click brings exactly one notice: 2, 3, 4, with no repeats.
    std::vector<int> counts;
    setup_->AddListener([&] { counts.push_back(setup_->Drivers()); });
    QScrollBar* drivers = Bar("hsbDrivers");
    for (int i = 0; i < 3; ++i) {
        // Clicks 3 pixels inside the bar's right end, where each click adds one driver, so three
        // clicks take the count from 1 to 4.
        QTest::mouseClick(drivers, Qt::LeftButton, {},
                          QPoint(drivers->width() - 3, drivers->height() / 2));
    }
    EXPECT_EQ(drivers->value(), 4);
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  4");
    EXPECT_EQ(setup_->Drivers(), 4);
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 4}));
    for (const char* name :
         {"chkGlobalWrite", "chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), 4);
}

TEST_F(FormMainTest, FewerDriversPullTheCurrentDriverIn) {
    StartShown();
    Bar("hsbDrivers")->setValue(5);
    Bar("hsbCurrentDriver")->setValue(4);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  4");
    // Lowering the count to 2 also lowers the current driver's maximum, which pulls the value 4
    // down to 2.
    Bar("hsbDrivers")->setValue(2);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);
    EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), 2);
    EXPECT_EQ(setup_->CurrentDriver(), 2);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  2");
    // Raising the count again only widens the range: the current driver stays at 2 and does not
    // return to 4.
    Bar("hsbDrivers")->setValue(5);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);
    Bar("hsbDrivers")->setValue(16);
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  16");
}

TEST_F(FormMainTest, GlobalWriteReachesEveryDriverAndStopsTheAdvance) {
    StartShown();
    Bar("hsbDrivers")->setValue(4);
    Bar("hsbCurrentDriver")->setValue(2);
    // Ticked before global write, because global write disables this box and a click on a disabled
    // box does nothing.
    Click("chkAutoInc");
    Click("chkGlobalWrite");
    EXPECT_TRUE(setup_->GlobalWrite());
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
    Click("cmdDigit(0)");
    const std::string frame = "0000000100000000";
    // Four equal frames, one per driver, make 1 + 4 * 32 + 2 = 131 port values. Driver 2 stays
    // current although auto-increment is still ticked.
    EXPECT_EQ(port_.WrittenValues(), WriteOf({frame, frame, frame, frame}));
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);

    Click("chkGlobalWrite");
    EXPECT_FALSE(setup_->GlobalWrite());
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    }
}

TEST_F(FormMainTest, AutoIncrementRunsRoundTheChain) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(3);
    Click("chkAutoInc");
    const std::string frame = "0000000100000000";
    // Driver 3, the last of the chain, is shifted first.
    Click("cmdDigit(0)");
    // The other two drivers get no-op frames, so only driver 3 takes the data. The advance then
    // wraps from 3 to 1.
    EXPECT_EQ(port_.WrittenValues(), WriteOf({frame, kNoOp, kNoOp}));
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  1");
    // Drops the first write's values, so that the next comparison sees one register write alone.
    ClearPort();
    Click("cmdDigit(0)");
    EXPECT_EQ(port_.WrittenValues(), WriteOf({kNoOp, kNoOp, frame}));
    EXPECT_EQ(setup_->CurrentDriver(), 2);
    // Another register's button advances the chain too, here from 2 to 3.
    Click("cmdScan");
    EXPECT_EQ(setup_->CurrentDriver(), 3);
}

TEST_F(FormMainTest, OneDriverLeavesGlobalWriteCheckedButDisabled) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Click("chkGlobalWrite");
    // Going back to one driver disables the box without clearing it, so the setup still reports
    // global write.
    Bar("hsbDrivers")->setValue(1);
    EXPECT_TRUE(Check("chkGlobalWrite")->isChecked());
    EXPECT_FALSE(Check("chkGlobalWrite")->isEnabled());
    EXPECT_TRUE(setup_->GlobalWrite());
    Click("cmdDigit(1)");
    // With a chain of one, global write sends a single frame.
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000001000000000"}));
}

}  // namespace
}  // namespace kld::testing
