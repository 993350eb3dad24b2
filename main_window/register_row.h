#pragma once

#include <cstdint>

#include "form_kit/hex_bin_pair.h"

class QCheckBox;
class QLabel;
class QScrollBar;

namespace kld {
class TextBox;

// The rows of the register panel, one class per kind. Each row knows its register address,
// how its controls follow each other and what its write button sends; the main window's
// handlers, named for the controls' events, call them. Changing a row never writes.

// A row edited as text (the digits, Decode Mode): a hex box and a binary box that follow
// each other; the binary box's text is sent.
class TextRegisterRow {
public:
    TextRegisterRow(std::uint8_t address, TextBox& hex, TextBox& binary)
        : address_(address), pair_(hex, binary) {}

    std::uint8_t Address() const { return address_; }
    HexBinPair& Pair() { return pair_; }
    std::uint8_t Data() const;

private:
    std::uint8_t address_;
    HexBinPair pair_;
};

// A row whose scroll bar picks the value (Intensity, Scan Limit); its value label shows it
// in hex. The row keeps the value it sends: the one shown last, also while the thumb is
// dragged.
class ScrollRegisterRow {
public:
    ScrollRegisterRow(std::uint8_t address, QScrollBar& bar, QLabel& valueLabel)
        : address_(address), bar_(bar), valueLabel_(valueLabel) {}

    // The value the bar has taken.
    void Refresh();
    // A value the thumb is dragged over, before the bar takes it.
    void Show(int value);
    // A click on the value label: the next value, from the last back to the first.
    void Step();

    std::uint8_t Address() const { return address_; }
    std::uint8_t Data() const { return data_; }

private:
    std::uint8_t address_;
    QScrollBar& bar_;
    QLabel& valueLabel_;
    std::uint8_t data_ = 0;
};

// A row whose check box picks 0 or 1 (Shutdown, Test Mode); its value label shows it in hex.
class CheckRegisterRow {
public:
    CheckRegisterRow(std::uint8_t address, QCheckBox& box, QLabel& valueLabel)
        : address_(address), box_(box), valueLabel_(valueLabel) {}

    // The value the box shows.
    void Refresh();
    // A click on the value label: the box the other way.
    void Toggle();

    std::uint8_t Address() const { return address_; }
    std::uint8_t Data() const { return data_; }

private:
    std::uint8_t address_;
    QCheckBox& box_;
    QLabel& valueLabel_;
    std::uint8_t data_ = 0;
};

}  // namespace kld
