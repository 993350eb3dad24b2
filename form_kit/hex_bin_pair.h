#pragma once

#include <string>

namespace kld {
class TextBox;

// A hexadecimal and a binary text box that show one register value. The binary box
// follows the hex box at every change; leaving either box brings both to their well-formed
// forms. The binary box has no change rule of its own: typing there changes nothing else
// until it is left. Every character typed counts as one position.
class HexBinPair {
public:
    HexBinPair(TextBox& hex, TextBox& binary) : hex_(hex), binary_(binary) {}

    // The hex box changed: the binary box shows HexToBin of it.
    void HexChanged();
    // The hex box was left: it shows BinToHex of the binary box (its change then rewrites
    // the binary box with the same text).
    void HexLeft();
    // The binary box was left: the hex box shows BinToHex of it, then the binary box
    // HexToBin of the hex box, eight characters again.
    void BinaryLeft();

    // The binary box's text as the link takes it: one position per character.
    std::string BinaryText() const;

private:
    TextBox& hex_;
    TextBox& binary_;
};

}  // namespace kld
