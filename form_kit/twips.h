#pragma once

#include <QRect>

namespace kld {

// Window layouts are given in twips (1/1440 inch); at 96 pixels per inch that is 15 twips
// per device-independent pixel. Every window converts through here and nowhere else.
inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) {
    // Rounds to the nearest pixel, halves away from zero.
    return (twips >= 0 ? twips + kTwipsPerPixel / 2 : twips - kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A control's place as a layout gives it, in twips: its left and top edges and its size.
struct TwipsBox {
    int left;
    int top;
    int width;
    int height;
};

// Converts both edges rather than the size, so neighbouring controls never overlap or gap
// by a rounding pixel.
inline QRect TwipsRect(const TwipsBox& box) {
    const int x = TwipsToPixels(box.left);
    const int y = TwipsToPixels(box.top);
    return QRect(x, y, TwipsToPixels(box.left + box.width) - x,
                 TwipsToPixels(box.top + box.height) - y);
}

}  // namespace kld
