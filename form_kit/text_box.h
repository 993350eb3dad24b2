#pragma once

#include <QLineEdit>

namespace kld {

// A text box that reports when the keyboard focus moves from it to another control of the
// program. Switching to another application or opening a context menu is not a loss of
// focus in this sense, so the box's text is not rewritten then.
//
// Its length limit counts characters: an emoji or a CJK character outside the basic plane
// is one character, as a digit is, though it takes two UTF-16 units.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);

    // Typing into a full box adds nothing; of a longer text pasted or set, what fits is kept.
    void SetCharacterLimit(int limit);
    int CharacterLimit() const { return characterLimit_; }

signals:
    void LostFocus();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    class CharacterLimiter;

    int characterLimit_ = 32767;
    // The text before the edit that is being checked against the limit.
    QString shownText_;
};

}  // namespace kld
