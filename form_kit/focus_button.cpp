#include "form_kit/focus_button.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>

namespace kld {

FocusButton::FocusButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // An auto-default button would stay the dialog's default after the focus has moved on
    // to a text box, and Enter there would press it.
    setAutoDefault(false);
}

void FocusButton::Press() {
    setFocus(Qt::OtherFocusReason);
    click();
}

void FocusButton::MakeCancelButton() {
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

void FocusButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void FocusButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
    }
    QPushButton::mousePressEvent(event);
}

}  // namespace kld
