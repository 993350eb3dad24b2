#pragma once

#include <QFont>
#include <QRect>
#include <QScreen>
#include <QWidget>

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

// The layouts name Windows fonts; these are the metric-compatible faces shipped on Linux,
// with the point sizes kept.
inline QFont LayoutFont(const QString& family, qreal pointSize, bool bold, bool underline) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

inline QFont ArialFont(qreal pointSize, bool bold = false, bool underline = false) {
    return LayoutFont(QStringLiteral("Liberation Sans"), pointSize, bold, underline);
}

inline QFont MsSansSerifFont(qreal pointSize, bool bold = false, bool underline = false) {
    return LayoutFont(QStringLiteral("Liberation Sans"), pointSize, bold, underline);
}

inline QFont CourierNewFont(qreal pointSize, bool bold = false, bool underline = false) {
    return LayoutFont(QStringLiteral("Liberation Mono"), pointSize, bold, underline);
}

// A fixed-size window whose title bar has a close box and no buttons to minimise or
// maximise it, with a client area given in twips, and the forms' default font for the
// controls that name none.
inline void FixWindowTwips(QWidget& window, int clientWidth, int clientHeight) {
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(TwipsToPixels(clientWidth), TwipsToPixels(clientHeight));
    window.setFont(MsSansSerifFont(8.25));
}

// Places a window centred on its screen, as the windows other than the main one open.
inline void CentreOnScreen(QWidget& window) {
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
}

}  // namespace kld
