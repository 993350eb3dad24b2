#include "sim_window/sim_placement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kld {
namespace {

// Below this the digits are too small to read; the display then goes over the main
// window rather than into a strip beside it.
constexpr double kSmallestReadableScale = 0.4;

enum class Side { Left, Right, Below, Above, WholeScreen };

struct Candidate {
    Side side = Side::WholeScreen;
    QRect room;  // where the frame may go
    int columns = 1;
    double scale = 0.0;
};

// The largest scale, at most 1, at which a window of `natural` client size fits `room`
// with its frame.
double ScaleToFit(const QRect& room, const QMargins& frameMargins, const QSize& natural) {
    const int width = room.width() - frameMargins.left() - frameMargins.right();
    const int height = room.height() - frameMargins.top() - frameMargins.bottom();
    if (width <= 0 || height <= 0) {
        return 0.0;
    }
    return std::min({1.0, static_cast<double>(width) / natural.width(),
                     static_cast<double>(height) / natural.height()});
}

// Rounded down, so the frame never reaches past its room; the scale came from a division
// that may land a hair below the room's own size.
int ScaledDown(int length, double scale) {
    return std::max(1, static_cast<int>(std::floor(length * scale + 1e-6)));
}

int RowsPerColumn(int drivers, int columns) { return (drivers + columns - 1) / columns; }

// Wanted, kept between low and high; low when high is below it.
int Clamp(int wanted, int low, int high) { return std::max(low, std::min(wanted, high)); }

}  // namespace

QSize SimContentMeasures::Natural(int rowsPerColumn, int columns) const {
    return {2 * margin + columns * rowWidth + (columns - 1) * columnGap,
            2 * margin + rowsPerColumn * rowHeight + (rowsPerColumn - 1) * rowGap};
}

SimPlacement PlaceSimWindow(const QRect& screen, const QRect& mainFrame,
                            const QMargins& frameMargins, int drivers,
                            const SimContentMeasures& measures) {
    const QRect main = mainFrame.intersected(screen);
    std::array<Candidate, 4> sides{};
    int sideCount = 0;
    if (!main.isEmpty()) {
        sides = {{
            {Side::Left,
             QRect(QPoint(screen.left(), screen.top()), QPoint(main.left() - 1, screen.bottom()))},
            {Side::Right, QRect(QPoint(main.right() + 1, screen.top()),
                                QPoint(screen.right(), screen.bottom()))},
            {Side::Below, QRect(QPoint(screen.left(), main.bottom() + 1),
                                QPoint(screen.right(), screen.bottom()))},
            {Side::Above,
             QRect(QPoint(screen.left(), screen.top()), QPoint(screen.right(), main.top() - 1))},
        }};
        sideCount = 4;
    }

    // One column before two, and the sides in the order above, so a tie keeps the
    // simpler and more usual place.
    Candidate best{Side::WholeScreen, screen};
    const int mostColumns = drivers > 1 ? 2 : 1;
    for (int columns = 1; columns <= mostColumns; ++columns) {
        const QSize natural = measures.Natural(RowsPerColumn(drivers, columns), columns);
        for (int i = 0; i < sideCount; ++i) {
            Candidate candidate = sides[static_cast<std::size_t>(i)];
            candidate.columns = columns;
            candidate.scale = ScaleToFit(candidate.room, frameMargins, natural);
            if (candidate.scale > best.scale) {
                best = candidate;
            }
        }
    }
    if (best.scale < kSmallestReadableScale) {
        best = {Side::WholeScreen, screen};
        for (int columns = 1; columns <= mostColumns; ++columns) {
            const double scale = ScaleToFit(
                screen, frameMargins, measures.Natural(RowsPerColumn(drivers, columns), columns));
            if (scale > best.scale) {
                best.columns = columns;
                best.scale = scale;
            }
        }
    }

    SimPlacement placement;
    placement.columns = best.columns;
    placement.rowsPerColumn = RowsPerColumn(drivers, best.columns);
    placement.scale = best.scale;
    placement.besideMainWindow = best.side != Side::WholeScreen || main.isEmpty();
    const QSize natural = measures.Natural(placement.rowsPerColumn, placement.columns);
    placement.size =
        QSize(ScaledDown(natural.width(), best.scale), ScaledDown(natural.height(), best.scale));
    const QSize frame = placement.size.grownBy(frameMargins);

    // Against the main window's edge, level with it where the room allows.
    const QRect& room = best.room;
    const int alignedLeft = Clamp(main.left(), room.left(), room.right() + 1 - frame.width());
    const int alignedTop = Clamp(main.top(), room.top(), room.bottom() + 1 - frame.height());
    switch (best.side) {
        case Side::Left:
            placement.frameTopLeft = {room.right() + 1 - frame.width(), alignedTop};
            break;
        case Side::Right:
            placement.frameTopLeft = {room.left(), alignedTop};
            break;
        case Side::Below:
            placement.frameTopLeft = {alignedLeft, room.top()};
            break;
        case Side::Above:
            placement.frameTopLeft = {alignedLeft, room.bottom() + 1 - frame.height()};
            break;
        case Side::WholeScreen:
            placement.frameTopLeft = screen.topLeft();
            break;
    }
    return placement;
}

}  // namespace kld
