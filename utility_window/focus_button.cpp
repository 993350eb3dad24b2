/*
 * Gives the button the keyboard focus before QPushButton handles a mnemonic or a left mouse press,
 * and before the click that Press makes.
 */
#include "focus_button.h"

#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>

namespace kld {

void FocusButton::Press() {
    setFocus(Qt::OtherFocusReason);
    click();
}

void FocusButton::MakeCancelButton() {
    // The shortcut is tied to whatever window() returns now, so the button must already be inside
    // its final window.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window());
    connect(shortcut, &QShortcut::activated, this, &FocusButton::Press);
}

bool FocusButton::event(QEvent* event) {
    // A mnemonic arrives as a Shortcut event and clicks without moving the focus.
    if (event->type() == QEvent::Shortcut && isEnabled()) {
        setFocus(Qt::ShortcutFocusReason);
    }
    return QPushButton::event(event);
}

void FocusButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
    }
    QPushButton::mousePressEvent(event);
}

}  // namespace kld
