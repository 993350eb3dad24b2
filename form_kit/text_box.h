#pragma once

#include <QLineEdit>

namespace kld {

// A text box that reports when the keyboard focus moves from it to another control of the
// program. Switching to another application or opening a context menu is not a loss of
// focus in this sense, so the box's text is not rewritten then.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void LostFocus();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace kld
