// The buttons that open the other windows, and the main window beside them.
#include <QApplication>
#include <QMessageBox>

#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "tests/main_window/form_main_fixture.h"

namespace kld::testing {
namespace {

// Acts on the window of class Window as soon as it is shown, from inside whatever loop the
// click that opened it runs; a window that never comes fails the test instead of hanging.
template <typename Window>
void OnceShown(std::function<void(Window&)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
                timer->deleteLater();
                timer->stop();
                act(*window);
                return;
            }
        }
        if (++*tries > 500) {
            timer->deleteLater();
            timer->stop();
            ADD_FAILURE() << "the window never opened";
        }
    });
    timer->start(10);
}

TEST_F(FormMainTest, UtilityIsModalAndAdvancesTheMainWindowsDriver) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(2);
    Click("chkAutoInc");
    bool modal = false;
    OnceShown<RegisterUtility>([&](RegisterUtility& utility) {
        modal = QApplication::activeModalWidget() == &utility;
        QTest::mouseClick(utility.findChild<QPushButton*>(QStringLiteral("cmdWrite")),
                          Qt::LeftButton);
        utility.close();
    });
    Click("cmdUtility");
    EXPECT_TRUE(modal);
    EXPECT_EQ(port_.WrittenValues().size(), 3u * 32 + 3);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 3);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  3");
}

// Whoever changes the chain setup (the help window's chain check, the Utility's advance,
// the settings, the core itself), every chain control shows it at once: the count and its
// caption, the current driver within its limit, the boxes and what they enable.
class SetupShownTest : public FormMainTest {
protected:
    void ExpectControlsShowTheSetup(const char* after) const {
        SCOPED_TRACE(after);
        const int drivers = setup_->Drivers();
        const int current = setup_->CurrentDriver();
        EXPECT_EQ(Bar("hsbDrivers")->value(), drivers);
        EXPECT_EQ(Caption("lblDrivers"), QStringLiteral("Number of Drivers is  %1").arg(drivers));
        EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), drivers);
        EXPECT_EQ(Bar("hsbCurrentDriver")->value(), current);
        EXPECT_EQ(Caption("lblCurrentDriver"),
                  QStringLiteral("Current Driver is  %1").arg(current));
        EXPECT_EQ(Check("chkGlobalWrite")->isChecked(), setup_->GlobalWrite());
        EXPECT_EQ(Check("chkAutoInc")->isChecked(), setup_->AutoIncrement());
        EXPECT_EQ(Check("chkFastSlow")->isChecked(), !setup_->Paced());
        EXPECT_EQ(Check("chkGlobalWrite")->isEnabled(), drivers > 1);
        const bool pickable = drivers > 1 && !setup_->GlobalWrite();
        EXPECT_EQ(Bar("hsbCurrentDriver")->isEnabled(), pickable);
        EXPECT_EQ(Check("chkAutoInc")->isEnabled(), pickable);
    }

    // Checks the chain from the help window and answers "Set N drivers".
    void SetCountFound() {
        Click("cmdTestStream");
        ConnectionHelp* help = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<ConnectionHelp*>(widget)) {
                help = found;
            }
        }
        ASSERT_NE(help, nullptr);
        OnceShown<QMessageBox>([](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons()) {
                if (button->text().startsWith(QStringLiteral("&Set "))) {
                    button->click();
                }
            }
        });
        QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("cmdCheckChain")),
                          Qt::LeftButton);
        help->close();
    }

    sim::DriverChain chain_{5};
    sim::SimulatedPort simulated_{chain_};
};

TEST_F(SetupShownTest, EveryChainControlShowsTheSetupWhoeverChangedIt) {
    StartShown(&simulated_);
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(3);
    Click("chkAutoInc");
    ExpectControlsShowTheSetup("the main window's own controls");

    SetCountFound();
    ASSERT_EQ(setup_->Drivers(), 5);
    ExpectControlsShowTheSetup("the help window set more drivers");
    // The advance goes past the old count, and the next write reaches the driver shown.
    Click("cmdDigit(0)");
    EXPECT_EQ(setup_->CurrentDriver(), 4);
    ExpectControlsShowTheSetup("a write advanced past the old count");

    chain_.SetDrivers(2);
    SetCountFound();
    ASSERT_EQ(setup_->Drivers(), 2);
    ExpectControlsShowTheSetup("the help window set fewer drivers");

    OnceShown<RegisterUtility>([](RegisterUtility& utility) {
        QTest::mouseClick(utility.findChild<QPushButton*>(QStringLiteral("cmdWrite")),
                          Qt::LeftButton);
        utility.close();
    });
    Click("cmdUtility");
    ExpectControlsShowTheSetup("the Utility's write advanced the driver");

    setup_->SetDrivers(7);
    setup_->SetCurrentDriver(6);
    setup_->SetGlobalWrite(true);
    setup_->SetPaced(true);
    ExpectControlsShowTheSetup("the core changed it");
    setup_->SetDrivers(1);
    ExpectControlsShowTheSetup("the core set one driver");

    WriteSettings(SettingsFile());
    form_->LoadSettings();
    ExpectControlsShowTheSetup("the settings file was read");
}

TEST_F(FormMainTest, AboutIsModal) {
    StartShown();
    bool modal = false;
    OnceShown<About>([&](About& about) {
        modal = QApplication::activeModalWidget() == &about;
        about.close();
    });
    Click("cmdAbout");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(port_.Events().empty());
}

// The help window leaves the main window usable, and Exit there saves and ends at once.
TEST_F(FormMainTest, MainWindowWorksWhileTheHelpWindowIsOpen) {
    StartShown();
    bool modal = true;
    bool acted = false;
    OnceShown<ConnectionHelp>([&](ConnectionHelp& help) {
        modal = QApplication::activeModalWidget() != nullptr;
        Click("cmdDigit(0)");
        Click("cmdExit");
        help.close();
        acted = true;
    });
    Click("cmdTestStream");
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted; }));
    EXPECT_FALSE(modal);
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000000100000000"}));
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(settingsAtExit_.starts_with("\"KLD5312 v1.0\"\r\n")) << settingsAtExit_;
}

// However often the help button is pressed while the help window is open, each press
// returns at once (no loop nests inside another), one help window stays open and its test
// stream goes on as it was.
TEST_F(FormMainTest, HelpButtonPressedAgainAndAgainKeepsOneHelpWindowAndItsStream) {
    const auto helpWindows = [] {
        std::vector<ConnectionHelp*> found;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* help = qobject_cast<ConnectionHelp*>(widget)) {
                found.push_back(help);
            }
        }
        return found;
    };
    StartShown();
    Click("cmdTestStream");
    ASSERT_EQ(helpWindows().size(), 1u);
    ConnectionHelp* help = helpWindows().front();
    QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("cmdStartTestNoOps")),
                      Qt::LeftButton);
    ASSERT_TRUE(help->TestStreamOn());

    for (int press = 1; press <= 2000; ++press) {
        Click("cmdTestStream");
        if (press % 100 == 0) {
            QCoreApplication::processEvents();
        }
    }
    EXPECT_EQ(helpWindows(), std::vector<ConnectionHelp*>{help});
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->TestStreamOn());

    // The stream still sends whole No-Op frames, back to back.
    ClearPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return port_.WrittenValues().size() >= 5u * 35; }));
    const std::vector<std::uint8_t> values = port_.WrittenValues();
    const std::vector<std::uint8_t> noOp = WriteOf({kNoOp});
    for (std::size_t frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(std::equal(noOp.begin(), noOp.end(), values.begin() + frame * 35)) << frame;
    }
    help->close();
}

}  // namespace
}  // namespace kld::testing
