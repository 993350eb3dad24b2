/*
 * Shows successive notices in a single non-modal box, refilled while it exists and made anew once
 * it has closed. For a parent still hidden, the showing is left to an event filter on that parent.
 * Box and filter can each be deleted from elsewhere, so both are held through QPointers that then
 * turn null.
 */
#include "form_kit/notice.h"

#include <QEvent>
#include <QTimer>

namespace kld {
namespace {

// Opens the box once its parent has been shown: after the parent's window is on the
// screen, as a posted call comes after it, so the box lies in front.
class ShowAfterParent final : public QObject {
public:
    ShowAfterParent(QWidget& parent, QMessageBox& box) : QObject(&parent), box_(&box) {
        parent.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // The filter is the call's context, so deleting the filter first drops the call.
            QTimer::singleShot(0, this, [this] {
                if (box_) {
                    box_->show();
                    box_->raise();
                }
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QMessageBox> box_;
};

}  // namespace

Notice::~Notice() {
    delete waiting_.data();
    delete box_.data();
}

void Notice::Show(QWidget& parent, QMessageBox::Icon icon, const QString& title,
                  const QString& message) {
    if (box_ && box_->parentWidget() != &parent) {
        // Passing the flags again keeps the box a window of its own; setParent also hides it, so
        // it must be shown anew.
        box_->setParent(&parent, box_->windowFlags());
    }
    if (!box_) {
        box_ = new QMessageBox(icon, title, message, QMessageBox::Ok, &parent);
        box_->setWindowModality(Qt::NonModal);
        box_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        box_->setIcon(icon);
        box_->setWindowTitle(title);
        box_->setText(message);
    }
    // An earlier notice may still wait for another parent, whose showing would otherwise open the
    // box too.
    delete waiting_.data();
    if (!parent.isVisible()) {
        waiting_ = new ShowAfterParent(parent, *box_);
        return;
    }
    box_->show();
    box_->raise();
}

NoticeSink SinkOrOwn(NoticeSink given, Notice& own) {
    if (given) {
        return given;
    }
    // Holds `own` by reference, so `own` must outlive the returned sink.
    return [&own](QWidget& over, const QString& message) {
        own.Show(over, QMessageBox::Warning, over.windowTitle(), message);
    };
}

}  // namespace kld
