#include "form_kit/text_box.h"

#include <QFocusEvent>
#include <QValidator>

#include "form_kit/character_text.h"

namespace kld {

// Keeps the box within its limit the way QLineEdit's own limit does for UTF-16 units: an
// edit replaced a stretch of the shown text by what now stands before the cursor, and of
// that only as much is kept as fits. An edit that adds nothing is refused as a whole.
class TextBox::CharacterLimiter : public QValidator {
public:
    explicit CharacterLimiter(TextBox& box) : QValidator(&box), box_(box) {}

    State validate(QString& input, int& position) const override {
        const int limit = box_.characterLimit_;
        if (CharacterCount(input) <= limit) {
            return Acceptable;
        }
        const QString& before = box_.shownText_;
        qsizetype start = 0;
        while (start < position && start < before.size() && input[start] == before[start]) {
            ++start;
        }
        if (start > 0 && input[start - 1].isHighSurrogate()) {
            --start;
        }
        const QStringView inserted = QStringView(input).mid(start, position - start);
        const QString kept = input.left(start) + input.mid(position);
        qsizetype room = limit - CharacterCount(kept);
        qsizetype take = 0;
        while (room > 0 && take < inserted.size()) {
            take += inserted[take].isHighSurrogate() && take + 1 < inserted.size() &&
                            inserted[take + 1].isLowSurrogate()
                        ? 2
                        : 1;
            --room;
        }
        const QString fitted =
            input.left(start) + inserted.left(take).toString() + input.mid(position);
        if (fitted == before || CharacterCount(fitted) > limit) {
            return Invalid;
        }
        input = fitted;
        position = static_cast<int>(start + take);
        return Acceptable;
    }

private:
    TextBox& box_;
};

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    setValidator(new CharacterLimiter(*this));
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { shownText_ = text; });
}

void TextBox::SetCharacterLimit(int limit) {
    characterLimit_ = limit;
    // No character takes more than two UTF-16 units, so QLineEdit's own limit never cuts
    // a text that the character limit allows.
    setMaxLength(2 * limit);
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit LostFocus();
    }
}

}  // namespace kld
