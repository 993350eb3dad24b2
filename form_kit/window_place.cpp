/*
 * Works out window positions and client sizes from plain rectangles, without touching a window.
 * The two placing functions take and return client sizes but compare whole frames, so the margins
 * are added before anything is placed. PlaceCentred shrinks through FitClient and steps aside for
 * one control; PlaceAmong scores a grid of candidate places and hands over to PlaceCentred when
 * the natural size does not fit.
 */
#include "form_kit/window_place.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kld {
namespace {

// `wanted`, moved as little as needed to lie within low..high; low when they cross.
int Within(int wanted, int low, int high) { return std::max(low, std::min(wanted, high)); }

QSize FrameSize(const QSize& client, const QMargins& frame) {
    return {client.width() + frame.left() + frame.right(),
            client.height() + frame.top() + frame.bottom()};
}

// The frame's top left that centres it on `centre`, kept within `room`.
QPoint NearCentre(const QPoint& centre, const QSize& frameSize, const QRect& room) {
    // A frame larger than the room makes the bounds cross; the low one then wins, so the top left
    // corner stays inside and the excess hangs out to the right or below.
    return {Within(centre.x() - frameSize.width() / 2, room.left(),
                   room.left() + room.width() - frameSize.width()),
            Within(centre.y() - frameSize.height() / 2, room.top(),
                   room.top() + room.height() - frameSize.height())};
}

}  // namespace

QSize FitClient(const QSize& natural, const QRect& available, const QMargins& frame,
                int scrollBar) {
    // At least one pixel is left for the client, even where the frame alone fills the area.
    const int roomWidth = std::max(1, available.width() - frame.left() - frame.right());
    const int roomHeight = std::max(1, available.height() - frame.top() - frame.bottom());
    int width = natural.width();
    int height = natural.height();
    // A scroll bar on one side may make the other side too long in turn: twice settles it.
    for (int pass = 0; pass < 2; ++pass) {
        if (width > roomWidth) {
            width = roomWidth;
            height = std::min(natural.height() + scrollBar, roomHeight);
        }
        // With a natural size of 800x600, room for 1000x500 and a bar of 20, the height drops to
        // 500 and the width grows to 820. With room for only 810 across, the width stops at 810.
        if (height > roomHeight) {
            height = roomHeight;
            width = std::min(std::max(width, natural.width() + scrollBar), roomWidth);
        }
    }
    return {width, height};
}

QPoint TopRightPlace(const QRect& available, const QSize& frameSize) {
    // A frame wider than the area starts at the area's left edge instead of being pushed out
    // beyond it.
    return {std::max(available.left(), available.left() + available.width() - frameSize.width()),
            available.top()};
}

bool TitleBarWithinReach(const QRect& frame, int titleBar, const QList<QRect>& availableAreas) {
    // A bar height of 0 counts as one pixel, since an empty rectangle would intersect nothing.
    const QRect bar(frame.topLeft(), QSize(frame.width(), std::max(1, titleBar)));
    const int grab = std::min(kGrabWidth, bar.width());
    return std::any_of(availableAreas.begin(), availableAreas.end(), [&](const QRect& area) {
        // Each area is tested alone: a bar split between two screens needs a wide enough piece on
        // one of them, as the pieces are not added up.
        const QRect part = bar.intersected(area);
        return part.width() >= grab && part.height() == bar.height();
    });
}

DialogPlace PlaceCentred(const QSize& natural, const QRect& available, const QMargins& frame,
                         int scrollBar, const QRect& keepClear) {
    const QPoint centre = available.center();
    const QSize client = FitClient(natural, available, frame, scrollBar);
    const DialogPlace centred{NearCentre(centre, FrameSize(client, frame), available), client};
    const QRect clear = keepClear.intersected(available);
    // An empty `keepClear`, or one wholly outside the area, asks for no dodging.
    if (clear.isEmpty() ||
        !QRect(centred.frameTopLeft, FrameSize(client, frame)).intersects(clear)) {
        return centred;
    }
    // The rooms left, right, above and below the control, within the area.
    const std::array<QRect, 4> rooms = {
        QRect(available.topLeft(), QPoint(clear.left() - 1, available.bottom())),
        QRect(QPoint(clear.right() + 1, available.top()), available.bottomRight()),
        QRect(available.topLeft(), QPoint(available.right(), clear.top() - 1)),
        QRect(QPoint(available.left(), clear.bottom() + 1), available.bottomRight()),
    };
    // The room that shows most of the window, the first in that order on a tie.
    std::optional<DialogPlace> best;
    long long bestArea = 0;
    for (const QRect& room : rooms) {
        // A control touching the area's edge leaves a room of zero width or height on that side,
        // which is dropped here along with rooms the frame alone would fill.
        if (room.width() <= frame.left() + frame.right() ||
            room.height() <= frame.top() + frame.bottom()) {
            continue;
        }
        const QSize fitted = FitClient(natural, room, frame, scrollBar);
        const long long area = static_cast<long long>(fitted.width()) * fitted.height();
        if (area > bestArea) {
            bestArea = area;
            best = DialogPlace{NearCentre(centre, FrameSize(fitted, frame), room), fitted};
        }
    }
    return best.value_or(centred);
}

namespace {

long long Covered(const QRect& window, const QRect& other) {
    const QRect both = window.intersected(other);
    return both.isEmpty() ? 0 : static_cast<long long>(both.width()) * both.height();
}

// The places along one axis worth trying: centred, at either edge of the area, and right
// before or after each other window, each kept within the area.
std::vector<int> AxisPlaces(int centred, int low, int high, int length,
                            const std::vector<std::pair<int, int>>& others) {
    // `high` is the last pixel inside, as QRect::right() gives it, hence the + 1: in 0..999 a
    // length of 300 ends flush at 700. Another window at 400..699 adds 100 and 700.
    std::vector<int> places = {centred, low, high - length + 1};
    for (const auto& [start, end] : others) {
        places.push_back(start - length);
        places.push_back(end + 1);
    }
    // A place pulled back inside may overlap the window it was meant to avoid; the caller's cost
    // decides whether it is still the best.
    for (int& place : places) {
        place = Within(place, low, high - length + 1);
    }
    return places;
}

}  // namespace

DialogPlace PlaceAmong(const QSize& natural, const QRect& available, const QMargins& frame,
                       int scrollBar, const QList<QRect>& watched, const QRect& keepClear,
                       const QRect& opener) {
    const QSize frameSize = FrameSize(natural, frame);
    // Past this check the frame fits the area, so the bounds used for the candidates do not cross
    // and the natural size can be returned unshrunk.
    if (frameSize.width() > available.width() || frameSize.height() > available.height()) {
        return PlaceCentred(natural, available, frame, scrollBar, keepClear);
    }
    QList<QRect> others = watched;
    // The opener's edges supply candidates too, but its overlap is costed apart from that of the
    // watched windows.
    others.push_back(opener);
    std::vector<std::pair<int, int>> xs;
    std::vector<std::pair<int, int>> ys;
    for (const QRect& other : others) {
        xs.emplace_back(other.left(), other.right());
        ys.emplace_back(other.top(), other.bottom());
    }
    const QPoint centred = NearCentre(available.center(), frameSize, available);
    using Cost = std::array<long long, 4>;
    std::optional<Cost> best;
    QPoint bestPlace = centred;
    for (const int x :
         AxisPlaces(centred.x(), available.left(), available.right(), frameSize.width(), xs)) {
        for (const int y :
             AxisPlaces(centred.y(), available.top(), available.bottom(), frameSize.height(), ys)) {
            const QRect place(QPoint(x, y), frameSize);
            // Arrays compare element by element, so one pixel less over the watched windows
            // outweighs any gain in the later entries. The order is watched, `keepClear`, opener,
            // then distance from the centre.
            Cost cost{0, Covered(place, keepClear), Covered(place, opener), 0};
            for (const QRect& shown : watched) {
                cost[0] += Covered(place, shown);
            }
            const QPoint off = place.topLeft() - centred;
            // The squared distance ranks places as the distance itself would: 300 across and 400
            // down give 250000.
            cost[3] = static_cast<long long>(off.x()) * off.x() +
                      static_cast<long long>(off.y()) * off.y();
            // On equal cost the earlier candidate stays, so duplicates among the places do no
            // harm.
            if (!best || cost < *best) {
                best = cost;
                bestPlace = place.topLeft();
            }
        }
    }
    return {bestPlace, natural};
}

}  // namespace kld
