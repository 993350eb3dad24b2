/*
 * Turns what a row's controls show into the byte its write button sends. The scroll and check rows
 * set that byte together with the label, so the two agree; the text row converts its binary box on
 * each call.
 */
#include "main_window/register_row.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include "form_kit/hex_bin_text.h"

namespace kld {

std::uint8_t TextRegisterRow::Data() const { return BinByte(pair_.BinaryText()); }

void ScrollRegisterRow::Refresh() { Show(bar_.value()); }

// The values are at most 15, so one hex digit behind a "0".
void ScrollRegisterRow::Show(int value) {
    valueLabel_.setText(QStringLiteral("0") + QString::number(value, 16).toUpper());
    data_ = static_cast<std::uint8_t>(value);
}

void ScrollRegisterRow::Step() {
    // Moves the bar alone; label and data_ wait for Refresh. With a range of 0 to 15, 15 goes to
    // 0.
    bar_.setValue(bar_.value() == bar_.maximum() ? bar_.minimum() : bar_.value() + 1);
}

void CheckRegisterRow::Refresh() {
    data_ = box_.isChecked() ? 1 : 0;
    valueLabel_.setText(box_.isChecked() ? QStringLiteral("01") : QStringLiteral("00"));
}

void CheckRegisterRow::Toggle() { box_.setChecked(!box_.isChecked()); }

}  // namespace kld
