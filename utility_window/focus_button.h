#pragma once

#include <QPushButton>

namespace kld {

// A command button that takes the keyboard focus before its click is handled, also when
// it is pressed by its accelerator or as a window's Cancel button, so that the focus-out
// handler of a text box being edited has run before the button's handler starts.
class FocusButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // Presses the button the way a user would: focus first, then the click.
    void Press();

    // Makes Esc anywhere in the button's window press this button.
    void MakeCancelButton();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace kld
