#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kld {

// Where the windows go on the screens there are, so that every control stays within
// reach. Plain rules on rectangles in device-independent pixels; the windows apply them.
// `available` is a screen's area without its panels; `frame` is what the window manager
// adds round a window's client area, the title bar above.

// The client size of a window whose natural client size is `natural`: as natural as the
// area allows with the frame round it. A side that has to shrink gets a scroll bar, which
// takes `scrollBar` pixels from the other side: that side grows by as much where the area
// has room for it.
QSize FitClient(const QSize& natural, const QRect& available, const QMargins& frame, int scrollBar);

// The main window's own place: the frame's right edge on the area's right edge, its top
// on the area's top. `frameSize` fits the area (FitClient).
QPoint TopRightPlace(const QRect& available, const QSize& frameSize);

// Whether a window whose frame stands at `frame` can still be taken by its title bar
// (`titleBar` pixels high, at the top of the frame): a piece of it at least kGrabWidth
// wide (the whole width of a narrower window) and as high as the bar lies within one of
// the screens' available areas.
inline constexpr int kGrabWidth = 48;
bool TitleBarWithinReach(const QRect& frame, int titleBar, const QList<QRect>& availableAreas);

// Where a window that opens centred goes, and its client size: centred on the area and
// shrunk to it (FitClient). When that would cover `keepClear` (a control of another
// window that must stay in reach, such as the main window's Exit), the window goes into
// the largest room beside, above or below it instead, as near the centre as that room
// allows and shrunk to it; only when no room is left at all does it cover the control.
struct DialogPlace {
    QPoint frameTopLeft;
    QSize client;
};
DialogPlace PlaceCentred(const QSize& natural, const QRect& available, const QMargins& frame,
                         int scrollBar, const QRect& keepClear = {});

// Where a window that opens among others goes (the help window beside the main window and
// the simulated display). Where the area holds it at its natural size: the place that
// covers the least of `watched` (frames of windows that show results, such as the
// simulated display), then the least of `keepClear` (a control that must stay in reach),
// then the least of `opener` (the frame of the window it was opened from), then the one
// nearest the area's centre. Where the area does not hold it, as PlaceCentred.
DialogPlace PlaceAmong(const QSize& natural, const QRect& available, const QMargins& frame,
                       int scrollBar, const QList<QRect>& watched, const QRect& keepClear,
                       const QRect& opener);

}  // namespace kld
