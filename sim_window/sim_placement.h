#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kld {

// The simulated chain's display at full scale, in device-independent pixels: rows of one
// driver each, stacked in one or two columns inside a margin.
struct SimContentMeasures {
    int margin = 0;
    int rowWidth = 0;
    int rowHeight = 0;
    int rowGap = 0;
    int columnGap = 0;

    QSize Natural(int rowsPerColumn, int columns) const;
};

// Where the display goes and how it is drawn there.
struct SimPlacement {
    QPoint frameTopLeft;  // the outer corner of its frame, title bar included
    QSize size;           // the client area, at `scale`
    double scale = 1.0;   // at most 1: the display only ever shrinks
    int columns = 1;
    int rowsPerColumn = 1;
    // False when the main window leaves no room anywhere on the screen, and the display
    // had to go over it.
    bool besideMainWindow = true;
};

// The place beside the main window where the whole chain shows largest: left of it, right
// of it, below or above it, in one column or two, never over its frame and never past the
// screen's edges, shrunk as a whole where the room is short; ties go to one column and to
// the sides in that order. When no side has room enough to read the digits, the display
// goes over the main window at the screen's corner. An empty mainFrame leaves the whole
// screen. `frameMargins` are what the window manager adds around a window (the title bar
// above); `drivers` is 1 to 16.
SimPlacement PlaceSimWindow(const QRect& screen, const QRect& mainFrame,
                            const QMargins& frameMargins, int drivers,
                            const SimContentMeasures& measures);

}  // namespace kld
