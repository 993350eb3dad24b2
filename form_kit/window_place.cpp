#include "form_kit/window_place.h"

#include <algorithm>
#include <array>
#include <optional>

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
    return {Within(centre.x() - frameSize.width() / 2, room.left(),
                   room.left() + room.width() - frameSize.width()),
            Within(centre.y() - frameSize.height() / 2, room.top(),
                   room.top() + room.height() - frameSize.height())};
}

}  // namespace

QSize FitClient(const QSize& natural, const QRect& available, const QMargins& frame,
                int scrollBar) {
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
        if (height > roomHeight) {
            height = roomHeight;
            width = std::min(std::max(width, natural.width() + scrollBar), roomWidth);
        }
    }
    return {width, height};
}

QPoint TopRightPlace(const QRect& available, const QSize& frameSize) {
    return {std::max(available.left(), available.left() + available.width() - frameSize.width()),
            available.top()};
}

bool TitleBarWithinReach(const QRect& frame, int titleBar, const QList<QRect>& availableAreas) {
    const QRect bar(frame.topLeft(), QSize(frame.width(), std::max(1, titleBar)));
    const int grab = std::min(kGrabWidth, bar.width());
    return std::any_of(availableAreas.begin(), availableAreas.end(), [&](const QRect& area) {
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

}  // namespace kld
