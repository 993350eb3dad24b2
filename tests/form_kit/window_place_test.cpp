#include "form_kit/window_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "form_kit/twips.h"

namespace kld {
namespace {

// The windows' client areas as laid out, and the main window's Exit in its client area.
const QSize kMainWindow(TwipsToPixels(10176), TwipsToPixels(4380));
const QSize kHelpWindow(TwipsToPixels(11724), TwipsToPixels(6312));
const QRect kMainExit = TwipsRect({8832, 3840, 972, 372});
constexpr int kScrollBar = 16;

// A window manager's frame, and none (a bare X server).
const QMargins kFramed(1, 22, 1, 5);
const QMargins kBare(0, 0, 0, 0);

struct Screen {
    int width;
    int height;
    int scale;  // device pixels per device-independent pixel
    QRect Available() const { return QRect(0, 0, width / scale, height / scale); }
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.width << "x" << screen.height << " at scale " << screen.scale;
}

std::vector<Screen> Screens() {
    std::vector<Screen> screens;
    const QSize sizes[] = {{640, 480},  {800, 600},   {1024, 768},  {1280, 1024},
                           {1366, 768}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    for (const int scale : {1, 2}) {
        for (const QSize& size : sizes) {
            screens.push_back({size.width(), size.height(), scale});
        }
    }
    return screens;
}

QRect FrameRect(const QPoint& topLeft, const QSize& client, const QMargins& frame) {
    return QRect(topLeft, client.grownBy(frame));
}

// The main window at its own place, and the part of its Exit that its client area shows.
struct MainPlace {
    QRect frame;
    QSize client;
    QRect exitShown;  // in screen coordinates
};

MainPlace PlaceMain(const QRect& available, const QMargins& frame) {
    MainPlace main;
    main.client = FitClient(kMainWindow, available, frame, kScrollBar);
    main.frame =
        FrameRect(TopRightPlace(available, main.client.grownBy(frame)), main.client, frame);
    const QPoint clientTopLeft = main.frame.topLeft() + QPoint(frame.left(), frame.top());
    main.exitShown =
        kMainExit.translated(clientTopLeft).intersected(QRect(clientTopLeft, main.client));
    return main;
}

class EveryScreen : public ::testing::TestWithParam<Screen> {};

// On every screen, with and without a frame, the main window stands wholly on the screen
// at the top right, no larger than laid out and as large as the screen allows; its title
// bar can be taken and, from 640 pixels wide, enough of its Exit shows to be pressed.
TEST_P(EveryScreen, MainWindowStandsWhollyOnTheScreenAtTheTopRight) {
    const QRect available = GetParam().Available();
    for (const QMargins& frame : {kFramed, kBare}) {
        const MainPlace main = PlaceMain(available, frame);
        EXPECT_TRUE(available.contains(main.frame)) << main.frame.x() << "," << main.frame.y();
        EXPECT_EQ(main.frame.right(), available.right());
        EXPECT_EQ(main.frame.top(), available.top());
        EXPECT_LE(main.client.width(), kMainWindow.width());
        if (kMainWindow.width() + frame.left() + frame.right() <= available.width()) {
            EXPECT_EQ(main.client.width(), kMainWindow.width());
        } else {
            EXPECT_EQ(main.frame.width(), available.width()) << "room left unused";
        }
        EXPECT_TRUE(TitleBarWithinReach(main.frame, frame.top(), {available}));
        // Narrower than 640 (a small screen at scale 2) Exit is reached by scrolling.
        if (available.width() >= 640) {
            EXPECT_GE(main.exitShown.width(), 32);
            EXPECT_EQ(main.exitShown.height(), kMainExit.height());
        }
    }
}

// The help window opens on the screen, never over the main window's Exit, and big enough
// to use; where the screen has room for it whole, it is not shrunk.
TEST_P(EveryScreen, HelpWindowOpensOnTheScreenClearOfTheMainWindowsExit) {
    const QRect available = GetParam().Available();
    for (const QMargins& frame : {kFramed, kBare}) {
        const MainPlace main = PlaceMain(available, frame);
        const DialogPlace help =
            PlaceCentred(kHelpWindow, available, frame, kScrollBar, main.exitShown);
        const QRect helpFrame = FrameRect(help.frameTopLeft, help.client, frame);
        EXPECT_TRUE(available.contains(helpFrame));
        EXPECT_FALSE(helpFrame.intersects(main.exitShown));
        EXPECT_GE(help.client.width(), 300);
        EXPECT_GE(help.client.height(), 150);
        EXPECT_LE(help.client.width(), kHelpWindow.width() + kScrollBar);
        EXPECT_LE(help.client.height(), kHelpWindow.height() + kScrollBar);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryScreen, ::testing::ValuesIn(Screens()),
                         [](const ::testing::TestParamInfo<Screen>& param) {
                             return std::to_string(param.param.width) + "x" +
                                    std::to_string(param.param.height) + "Scale" +
                                    std::to_string(param.param.scale);
                         });

// Exact places where they matter: the usual screen leaves both windows as laid out, a
// small one (or scale 2) shrinks the main window to the screen's width, scrolling, and
// sends the help window left of Exit.
struct PlaceCase {
    const char* name;
    QRect available;
    QMargins frame;
    QRect mainFrame;
    QRect helpFrame;
};

class ExactPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ExactPlaces, AsGiven) {
    const PlaceCase& test = GetParam();
    const MainPlace main = PlaceMain(test.available, test.frame);
    EXPECT_EQ(main.frame, test.mainFrame);
    const DialogPlace help =
        PlaceCentred(kHelpWindow, test.available, test.frame, kScrollBar, main.exitShown);
    EXPECT_EQ(FrameRect(help.frameTopLeft, help.client, test.frame), test.helpFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ExactPlaces,
    ::testing::Values(
        // 678 x 292 at the right edge; the help window centred, well clear of Exit.
        PlaceCase{"Bare1280x1024", QRect(0, 0, 1280, 1024), kBare, QRect(602, 0, 678, 292),
                  QRect(248, 301, 782, 421)},
        PlaceCase{"Framed1280x1024", QRect(0, 0, 1280, 1024), kFramed, QRect(600, 0, 680, 319),
                  QRect(247, 287, 784, 448)},
        // 640 wide: the main window takes it all and grows by a scroll bar's height; the
        // help window, 589 wide left of Exit, grows by one too.
        PlaceCase{"Bare640x480", QRect(0, 0, 640, 480), kBare, QRect(0, 0, 640, 308),
                  QRect(0, 21, 589, 437)},
        // A panel at the top: the places start below it.
        PlaceCase{"PanelAbove", QRect(0, 30, 1280, 994), kBare, QRect(602, 30, 678, 292),
                  QRect(248, 316, 782, 421)}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

// A saved place is kept only where a mouse can take the window by its title bar.
struct ReachCase {
    const char* name;
    QPoint frameTopLeft;
    QList<QRect> screens;
    bool reachable;
};

class TitleBarReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(TitleBarReach, OnlyWithEnoughOfTheBarOnAScreen) {
    const ReachCase& test = GetParam();
    const QRect frame(test.frameTopLeft, QSize(680, 319));
    EXPECT_EQ(TitleBarWithinReach(frame, 22, test.screens), test.reachable);
}

const QList<QRect> k1280{QRect(0, 0, 1280, 1024)};
const QList<QRect> kTwoSideBySide{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};

INSTANTIATE_TEST_SUITE_P(
    Places, TitleBarReach,
    ::testing::Values(ReachCase{"TopLeft", {0, 0}, k1280, true},
                      // 28230 twips: the top right of a 2560 pixel screen.
                      ReachCase{"SavedOnAWiderScreen", {1882, 0}, k1280, false},
                      ReachCase{"FarUpLeft", {-2000, -2000}, k1280, false},
                      ReachCase{"FarDownRight", {2184, 2184}, k1280, false},
                      ReachCase{"JustEnoughOnTheLeft", {48 - 680, 100}, k1280, true},
                      ReachCase{"TooLittleOnTheLeft", {47 - 680, 100}, k1280, false},
                      ReachCase{"JustEnoughOnTheRight", {1280 - 48, 100}, k1280, true},
                      ReachCase{"TooLittleOnTheRight", {1280 - 47, 100}, k1280, false},
                      ReachCase{"BarPartlyAboveTheScreen", {0, -1}, k1280, false},
                      ReachCase{"BarAtTheBottomEdge", {0, 1024 - 22}, k1280, true},
                      ReachCase{"BarPastTheBottomEdge", {0, 1024 - 21}, k1280, false},
                      ReachCase{"OnTheSecondScreen", {1882, 0}, kTwoSideBySide, true},
                      ReachCase{"BelowTheShorterScreen", {100, 1050}, kTwoSideBySide, false},
                      ReachCase{"NoScreen", {0, 0}, {}, false}),
    [](const ::testing::TestParamInfo<ReachCase>& param) { return param.param.name; });

// The help window (782 x 421 client, 784 x 446 framed) beside the main window at the top
// right and the simulated display beside it, at 96 dpi.
constexpr QMargins kHelpFrame{1, 24, 1, 1};
const QSize kHelpClient{782, 421};

long long Area(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : static_cast<long long>(both.width()) * both.height();
}

struct AmongCase {
    const char* name;
    QRect screen;
    QRect mainFrame;
    QRect display;
};

class HelpAmongWindows : public ::testing::TestWithParam<AmongCase> {};

// Where the screen has room it covers neither the main window nor the display; where it
// has not, it covers the least of the display any place on the screen could, and then the
// least of the main window. It always opens whole, on the screen.
TEST_P(HelpAmongWindows, CoversNeitherWhereThereIsRoomElseTheLeastOfTheDisplay) {
    const AmongCase& c = GetParam();
    const QRect exitButton(c.mainFrame.right() - 90, c.mainFrame.bottom() - 30, 80, 25);
    const DialogPlace place =
        PlaceAmong(kHelpClient, c.screen, kHelpFrame, 16, {c.display}, exitButton, c.mainFrame);
    EXPECT_EQ(place.client, kHelpClient);
    const QRect frame(place.frameTopLeft, kHelpClient.grownBy(kHelpFrame));
    EXPECT_TRUE(c.screen.contains(frame)) << frame.x() << "," << frame.y();
    long long leastOfDisplay = Area(frame, c.display);
    for (int y = c.screen.top(); y + frame.height() <= c.screen.bottom() + 1; ++y) {
        for (int x = c.screen.left(); x + frame.width() <= c.screen.right() + 1; ++x) {
            leastOfDisplay =
                std::min(leastOfDisplay, Area(QRect(QPoint(x, y), frame.size()), c.display));
        }
    }
    EXPECT_EQ(Area(frame, c.display), leastOfDisplay);
    EXPECT_EQ(Area(frame, exitButton), 0);
    if (leastOfDisplay == 0) {
        EXPECT_EQ(Area(frame, c.mainFrame), 0) << frame.x() << "," << frame.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, HelpAmongWindows,
    ::testing::Values(
        // The display left of the main window: room below both.
        AmongCase{"Full_HD", {0, 0, 1920, 1080}, {1241, 0, 679, 317}, {700, 0, 540, 420}},
        // The display below the main window, the room left of it too narrow.
        AmongCase{"XGA_DisplayBelow", {0, 0, 1024, 768}, {345, 0, 679, 317}, {345, 318, 679, 300}},
        // The display left of the main window, on a screen with no room to spare.
        AmongCase{"XGA_DisplayLeft", {0, 0, 1024, 768}, {345, 0, 679, 317}, {0, 0, 344, 600}},
        // No display: the real port.
        AmongCase{"XGA_NoDisplay", {0, 0, 1024, 768}, {345, 0, 679, 317}, {}}),
    [](const ::testing::TestParamInfo<AmongCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kld
