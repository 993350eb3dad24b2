#include "sim_window/sim_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kld {
namespace {

// Near the display's own measures: a row 700 wide and 64 high, so one column of 16 rows
// at full size (1134 high) is taller than a 1024-line screen.
constexpr SimContentMeasures kMeasures{
    .margin = 10, .rowWidth = 700, .rowHeight = 64, .rowGap = 6, .columnGap = 20};
// A title bar of 22 and thin borders, as a window manager adds them.
const QMargins kFrame(1, 22, 1, 5);

struct PlacementCase {
    const char* what;
    QRect screen;
    QRect mainFrame;
    int drivers;
    // Expected:
    int columns;
    double scale;
    QRect frame;  // the display's outer frame
    bool besideMainWindow;
};

TEST(SimPlacementTest, FindsTheLargestPlaceBesideTheMainWindow) {
    const QRect big(0, 0, 1280, 1024);
    const QRect small(0, 0, 1024, 768);
    const PlacementCase cases[] = {
        {"16 drivers on 1280x1024: two columns below beat one shrunk column on the left", big,
         QRect(600, 0, 680, 320), 16, 2, 1278.0 / 1440, QRect(0, 320, 1280, 536), true},
        {"1 driver on 1280x1024: below at full size, level with the main window's left where "
         "it fits",
         big, QRect(600, 0, 680, 320), 1, 1, 1.0, QRect(558, 320, 722, 111), true},
        {"16 drivers on 1024x768", small, QRect(344, 0, 680, 320), 16, 2, 1022.0 / 1440,
         QRect(0, 320, 1024, 434), true},
        {"1 driver on 1024x768", small, QRect(344, 0, 680, 320), 1, 1, 1.0,
         QRect(302, 320, 722, 111), true},
        {"a tall main window on the left: one column on its right", big, QRect(0, 0, 400, 1000), 16,
         1, 997.0 / 1134, QRect(400, 0, 635, 1024), true},
        {"a main window at the bottom: above it, one column when two are no larger", big,
         QRect(600, 700, 680, 320), 2, 1, 1.0, QRect(558, 519, 722, 181), true},
        {"a second screen right of the first", QRect(1920, 0, 1280, 1024), QRect(2520, 0, 680, 320),
         16, 2, 1278.0 / 1440, QRect(1920, 320, 1280, 536), true},
        {"no main window: the whole screen", QRect(0, 0, 800, 600), QRect(), 2, 1, 1.0,
         QRect(0, 0, 722, 181), true},
        {"a main window that fills the screen: over it, at the screen's corner", small, small, 16,
         2, 1022.0 / 1440, QRect(0, 0, 1024, 434), false},
        {"strips round the main window too thin to read in: over it", small,
         QRect(100, 100, 900, 600), 16, 2, 1022.0 / 1440, QRect(0, 0, 1024, 434), false},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SimPlacement placement =
            PlaceSimWindow(c.screen, c.mainFrame, kFrame, c.drivers, kMeasures);
        EXPECT_EQ(placement.columns, c.columns);
        EXPECT_EQ(placement.rowsPerColumn, (c.drivers + c.columns - 1) / c.columns);
        EXPECT_NEAR(placement.scale, c.scale, 1e-3);
        const QRect frame(placement.frameTopLeft, placement.size.grownBy(kFrame));
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(placement.besideMainWindow, c.besideMainWindow);

        // What every place must keep: every driver on the screen, the digits' shape (one
        // scale for both directions), and the main window in sight whenever it can be.
        EXPECT_TRUE(c.screen.contains(frame)) << frame.x() << "," << frame.y();
        if (placement.besideMainWindow) {
            EXPECT_FALSE(frame.intersects(c.mainFrame));
        }
        const QSize natural = kMeasures.Natural(placement.rowsPerColumn, placement.columns);
        EXPECT_NEAR(placement.size.width(), natural.width() * placement.scale, 1.0);
        EXPECT_NEAR(placement.size.height(), natural.height() * placement.scale, 1.0);
    }
}

TEST(SimPlacementTest, NeverGrowsTheDisplay) {
    const SimPlacement placement =
        PlaceSimWindow(QRect(0, 0, 3840, 2160), QRect(3000, 0, 840, 400), kFrame, 3, kMeasures);
    EXPECT_EQ(placement.scale, 1.0);
    EXPECT_EQ(placement.size, kMeasures.Natural(3, 1));
}

TEST(SimPlacementTest, AMainWindowPartlyOffTheScreenLeavesTheRestOfTheScreen) {
    // Dragged half past the right edge: the part on the screen is what takes room.
    const SimPlacement placement =
        PlaceSimWindow(QRect(0, 0, 1280, 1024), QRect(900, 0, 680, 320), kFrame, 1, kMeasures);
    const QRect frame(placement.frameTopLeft, placement.size.grownBy(kFrame));
    EXPECT_EQ(placement.scale, 1.0);
    EXPECT_EQ(frame, QRect(178, 0, 722, 111));
}

}  // namespace
}  // namespace kld
