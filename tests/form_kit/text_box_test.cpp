/*
 * Drives a TextBox by typed keys, setText and insert, and checks that its limit counts characters
 * rather than QString's UTF-16 units. Each case builds its own box and sets the limit before the
 * text, so no state carries over.
 */
#include "form_kit/text_box.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "form_kit/character_text.h"
#include "tests/support/typed_text.h"

namespace kld {
namespace {

using testing::TypeCharacters;

// One character but two UTF-16 units: a limit on QString::size() would let only four into an
// 8-character box.
const QString kEmoji = QStringLiteral("\U0001F600");

QString Repeated(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct LimitCase {
    const char* name;
    int limit;
    QString before;  // set first, cursor at its end
    QString typed;
    QString after;
};

// The limit counts characters, as many as the layout allows whatever they are; a key typed
// into a full box adds nothing.
TEST(TextBoxTest, LimitCountsCharactersNotUtf16Units) {
    const LimitCase cases[] = {
        {"eight emoji fill an 8-character box", 8, "", Repeated(kEmoji, 8), Repeated(kEmoji, 8)},
        {"a ninth character is refused", 8, "", Repeated(kEmoji, 8) + "1", Repeated(kEmoji, 8)},
        {"digit and emoji fill a 2-character box", 2, "", "F" + kEmoji, "F" + kEmoji},
        {"emoji after 7 digits", 8, "1111111", kEmoji + "1", "1111111" + kEmoji},
        {"accents are one character each", 8, "", "\u00E9\u00FC\u00E9\u00FC\u00E9\u00FC\u00E91x",
         "\u00E9\u00FC\u00E9\u00FC\u00E9\u00FC\u00E91"},
        {"CJK", 2, "", "\u4E2D\u6587\u5B57", "\u4E2D\u6587"},
    };
    for (const LimitCase& c : cases) {
        TextBox box;
        box.SetCharacterLimit(c.limit);
        box.setText(c.before);
        TypeCharacters(&box, c.typed);
        EXPECT_EQ(box.text(), c.after) << c.name;
        EXPECT_LE(CharacterCount(box.text()), c.limit) << c.name;
    }
}

// Inserting a key and trimming it off again would leave the same text, so the signal count is
// checked too.
TEST(TextBoxTest, KeyIntoAFullBoxRaisesNoChange) {
    TextBox box;
    box.SetCharacterLimit(2);
    box.setText(kEmoji + kEmoji);
    // Attached after setText, whose own change would otherwise be counted.
    QSignalSpy changes(&box, &QLineEdit::textChanged);
    TypeCharacters(&box, QStringLiteral("1\u00E9") + kEmoji);
    EXPECT_EQ(box.text(), kEmoji + kEmoji);
    EXPECT_EQ(changes.count(), 0);
}

struct InsertCase {
    const char* name;
    QString before;
    int cursor;
    QString inserted;
    QString after;
};

// A pasted text keeps what fits, where it was put; the rest of the box stays.
TEST(TextBoxTest, PastedTextKeepsWhatFits) {
    // With 3 of 8 characters taken there is room for five: ABCDEFGH put in after the 1 gives 1,
    // ABCDE, 23. Nine emoji are cut to five as well, with no surrogate pair split.
    const InsertCase cases[] = {
        {"at the end", "123", 3, "4567890AB", "12345678"},
        {"in the middle", "123", 1, "ABCDEFGH", "1ABCDE23"},
        {"emoji in the middle", "123", 1, Repeated(kEmoji, 9), "1" + Repeated(kEmoji, 5) + "23"},
        {"into a full box", "12345678", 4, "9", "12345678"},
    };
    for (const InsertCase& c : cases) {
        TextBox box;
        box.SetCharacterLimit(8);
        box.setText(c.before);
        // Must follow setText, which moves the cursor to the end.
        box.setCursorPosition(c.cursor);
        box.insert(c.inserted);
        EXPECT_EQ(box.text(), c.after) << c.name;
    }
}

// The box is full, 8 of 8, so the emoji gets in only if the selected characters no longer count
// against the limit.
TEST(TextBoxTest, TypingOverASelectionReplacesIt) {
    TextBox box;
    box.SetCharacterLimit(8);
    box.setText(QStringLiteral("11111111"));
    box.selectAll();
    TypeCharacters(&box, kEmoji);
    EXPECT_EQ(box.text(), kEmoji);
}

}  // namespace
}  // namespace kld
