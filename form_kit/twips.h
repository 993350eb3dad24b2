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

// Converts both edges rather than the size, so neighbouring controls never overlap or gap
// by a rounding pixel.
inline QRect TwipsRect(int left, int top, int width, int height) {
    const int x = TwipsToPixels(left);
    const int y = TwipsToPixels(top);
    return QRect(x, y, TwipsToPixels(left + width) - x, TwipsToPixels(top + height) - y);
}

}  // namespace kld
