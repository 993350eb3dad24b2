#pragma once

#include <QPushButton>

namespace kld {

// A command button that takes the keyboard focus before its click is handled, also when
// it is pressed by its accelerator or as a window's Cancel button, so that the focus-out
// handler of a text box being edited has run before the button's handler starts.
// Enter presses the button that has the focus, and no other: in a dialog, Enter typed into
// a text box presses nothing unless the dialog names a Default button (setDefault).
class FocusButton : public QPushButton {
    Q_OBJECT
public:
    explicit FocusButton(const QString& text, QWidget* parent = nullptr);

    // Presses the button the way a user would: focus first, then the click.
    void Press();

    // Makes Esc anywhere in the button's window press this button.
    void MakeCancelButton();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace kld
