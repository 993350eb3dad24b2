#pragma once

#include <QColor>
#include <QRectF>
#include <cstdint>

class QPainter;

namespace kld {

// Draws one LED digit: seven bar segments and a decimal point, lit as the driver's
// segment bits say (DP A B C D E F G, bit 7 to bit 0). Unlit segments are drawn faintly
// so the shape of the digit stays readable.
class SevenSegmentDigit {
public:
    // The colour of a lit segment at intensity 0 (dimmest) to 15 (full).
    static QColor LitColour(int brightness);
    static QColor UnlitColour();

    // Draws into cell, whose width should be about 0.6 of its height to leave room for
    // the decimal point at the bottom right.
    static void Paint(QPainter& painter, const QRectF& cell, std::uint8_t segments, int brightness);
};

}  // namespace kld
