/*
 * Keeps the two boxes in step by rewriting each from the other's text.
 */
#include "form_kit/hex_bin_pair.h"

#include "form_kit/character_text.h"
#include "form_kit/hex_bin_text.h"
#include "form_kit/text_box.h"

namespace kld {

void HexBinPair::HexChanged() {
    binary_.setText(QString::fromStdString(HexToBin(PositionText(hex_.text()))));
}

void HexBinPair::HexLeft() { hex_.setText(QString::fromStdString(BinToHex(BinaryText()))); }

void HexBinPair::BinaryLeft() {
    // Binary 101 gives hex A0, and HexChanged then fills the binary box out to 10100000.
    HexLeft();
    HexChanged();
}

std::string HexBinPair::BinaryText() const { return PositionText(binary_.text()); }

}  // namespace kld
