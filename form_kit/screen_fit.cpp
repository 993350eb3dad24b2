#include "form_kit/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include "form_kit/dialog_window.h"
#include "form_kit/window_place.h"

namespace kld {
namespace {

const QString kScrollerName = QStringLiteral("windowScroller");

}  // namespace

QMargins OwnFrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

void SetClientSize(QWidget& window, const QSize& natural, const QSize& client) {
    auto* scroller = window.findChild<QScrollArea*>(kScrollerName, Qt::FindDirectChildrenOnly);
    if (scroller == nullptr && client == natural) {
        window.setFixedSize(natural);
        return;
    }
    if (scroller == nullptr) {
        // Made a child of the window first, so that moving the controls into it keeps them
        // in the same window and their focus order as it was.
        auto* content = new QWidget(&window);
        content->setObjectName(QStringLiteral("windowContent"));
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child == content || child->isWindow()) {
                continue;
            }
            const bool hidden = child->isHidden();
            child->setParent(content);
            child->setHidden(hidden);
        }
        content->setFixedSize(natural);
        scroller = new QScrollArea(&window);
        scroller->setObjectName(kScrollerName);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setFocusPolicy(Qt::NoFocus);
        scroller->viewport()->setBackgroundRole(QPalette::Window);
        scroller->setWidget(content);
        scroller->show();
    }
    window.setFixedSize(client);
    scroller->setGeometry(QRect(QPoint(0, 0), client));
}

QMargins FrameMarginsOf(const QWidget& window) {
    const QMargins own = OwnFrameMargins(window);
    if (!own.isNull()) {
        return own;
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible()) {
            const QMargins theirs = OwnFrameMargins(*other);
            if (!theirs.isNull()) {
                return theirs;
            }
        }
    }
    return {};
}

int TitleBarHeight(const QWidget& window, const QMargins& frame) {
    return frame.top() > 0 ? frame.top() : window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

QList<QRect> AvailableAreas() {
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        areas.push_back(primary->availableGeometry());
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas.push_back(screen->availableGeometry());
        }
    }
    return areas;
}

int ScrollBarExtent(const QWidget& window) {
    return window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
}

QSize NaturalClientSize(const QWidget& window) {
    const auto* scroller =
        window.findChild<QScrollArea*>(kScrollerName, Qt::FindDirectChildrenOnly);
    return scroller != nullptr ? scroller->widget()->size() : window.size();
}

namespace {

// Places its window when the window is first shown, once its controls are all there: a
// window made smaller than its layout moves them into the part that scrolls.
class CentreOnFirstShow : public QObject {
public:
    CentreOnFirstShow(QWidget& window, const QWidget* keepInReach)
        : QObject(&window), window_(window), keepInReach_(keepInReach) {
        setObjectName(QStringLiteral("centreOnFirstShow"));
        window.installEventFilter(this);
    }
    void KeepInReach(const QWidget* control) { keepInReach_ = control; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            Place();
            deleteLater();
        }
        return false;
    }

private:
    // The part of the control that its own window shows, in screen coordinates.
    QRect KeepClear() const {
        if (!keepInReach_ || !keepInReach_->isVisible()) {
            return {};
        }
        const QWidget* owner = keepInReach_->window();
        const QRect shown(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        return QRect(keepInReach_->mapToGlobal(QPoint(0, 0)), keepInReach_->size())
            .intersected(shown);
    }

    // The frames of the program's other main windows on the screen (the simulated
    // display), which show what the user is watching.
    QList<QRect> WatchedFrames(const QWidget* opener) const {
        QList<QRect> frames;
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            if (other != &window_ && other != opener && other->isVisible() &&
                other->windowType() == Qt::Window) {
                frames.push_back(other->frameGeometry());
            }
        }
        return frames;
    }

    // Opened from a control of another window, the window stays clear of that window and
    // of the others on the screen where there is room; otherwise it opens centred.
    void Place() {
        const QScreen* screen =
            window_.screen() != nullptr ? window_.screen() : QGuiApplication::primaryScreen();
        const QSize natural = NaturalClientSize(window_);
        const QMargins frame = FrameMarginsOf(window_);
        const QWidget* opener =
            keepInReach_ && keepInReach_->isVisible() ? keepInReach_->window() : nullptr;
        const DialogPlace place =
            opener != nullptr
                ? PlaceAmong(natural, screen->availableGeometry(), frame, ScrollBarExtent(window_),
                             WatchedFrames(opener), KeepClear(), opener->frameGeometry())
                : PlaceCentred(natural, screen->availableGeometry(), frame,
                               ScrollBarExtent(window_), KeepClear());
        SetClientSize(window_, natural, place.client);
        // Before the window manager has framed the window, a place is taken as its client
        // area's: the frame it is about to get then lies above and left of it.
        const QPoint framing =
            OwnFrameMargins(window_).isNull() ? QPoint(frame.left(), frame.top()) : QPoint(0, 0);
        window_.move(place.frameTopLeft + framing);
    }

    QWidget& window_;
    QPointer<const QWidget> keepInReach_;
};

}  // namespace

void CentreOnScreen(QWidget& window, const QWidget* keepInReach) {
    // Found by its name: the class has no meta-object of its own to be told apart by.
    auto* placing =
        window.findChild<QObject*>(QStringLiteral("centreOnFirstShow"), Qt::FindDirectChildrenOnly);
    if (placing == nullptr) {
        new CentreOnFirstShow(window, keepInReach);
    } else {
        static_cast<CentreOnFirstShow*>(placing)->KeepInReach(keepInReach);
    }
}

}  // namespace kld
