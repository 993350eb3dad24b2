#include "form_kit/text_box.h"

#include <QFocusEvent>

namespace kld {

void TextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit LostFocus();
    }
}

}  // namespace kld
