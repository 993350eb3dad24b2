// The buttons that open the other windows, and the main window beside them.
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
