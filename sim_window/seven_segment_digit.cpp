#include "sim_window/seven_segment_digit.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>

#include "chain_sim/driver_chain.h"

namespace kld {
namespace {

constexpr QColor kFullRed{255, 40, 24};
constexpr QColor kUnlit{46, 16, 14};

// A bar with pointed ends from `from` to `to` (horizontal or vertical), `thickness` wide.
QPolygonF Bar(QPointF from, QPointF to, qreal thickness) {
    const qreal half = thickness / 2;
    if (from.y() == to.y()) {
        return QPolygonF({from,
                          {from.x() + half, from.y() - half},
                          {to.x() - half, to.y() - half},
                          to,
                          {to.x() - half, to.y() + half},
                          {from.x() + half, from.y() + half}});
    }
    return QPolygonF({from,
                      {from.x() + half, from.y() + half},
                      {to.x() + half, to.y() - half},
                      to,
                      {to.x() - half, to.y() - half},
                      {from.x() - half, from.y() + half}});
}

}  // namespace

QColor SevenSegmentDigit::LitColour(int brightness) {
    // A driver at intensity 0 still lights its segments at its lowest duty step; the eye
    // sees the 16 steps far less apart than their duty cycles, so they start well above
    // an unlit segment.
    const qreal level = 0.4 + 0.6 * std::clamp(brightness, 0, 15) / 15.0;
    const auto mix = [level](int unlit, int full) {
        return unlit + static_cast<int>((full - unlit) * level + 0.5);
    };
    return QColor(mix(kUnlit.red(), kFullRed.red()), mix(kUnlit.green(), kFullRed.green()),
                  mix(kUnlit.blue(), kFullRed.blue()));
}

QColor SevenSegmentDigit::UnlitColour() { return kUnlit; }

void SevenSegmentDigit::Paint(QPainter& painter, const QRectF& cell, std::uint8_t segments,
                              int brightness) {
    const qreal height = cell.height();
    const qreal thickness = height * 0.11;
    const qreal gap = thickness * 0.2;
    const qreal dotSize = thickness * 1.1;
    // The digit's outline: the segment centre lines, leaving room for the dot on the right.
    const qreal left = cell.left() + thickness * 0.7;
    const qreal right = cell.right() - dotSize - thickness * 0.9;
    const qreal top = cell.top() + thickness * 0.7;
    const qreal bottom = cell.bottom() - thickness * 0.7;
    const qreal middle = (top + bottom) / 2;

    struct Bars {
        std::uint8_t bit;
        QPolygonF shape;
    };
    const std::array<Bars, 7> bars{{
        {sim::SegA, Bar({left + gap, top}, {right - gap, top}, thickness)},
        {sim::SegB, Bar({right, top + gap}, {right, middle - gap}, thickness)},
        {sim::SegC, Bar({right, middle + gap}, {right, bottom - gap}, thickness)},
        {sim::SegD, Bar({left + gap, bottom}, {right - gap, bottom}, thickness)},
        {sim::SegE, Bar({left, middle + gap}, {left, bottom - gap}, thickness)},
        {sim::SegF, Bar({left, top + gap}, {left, middle - gap}, thickness)},
        {sim::SegG, Bar({left + gap, middle}, {right - gap, middle}, thickness)},
    }};

    const QColor lit = LitColour(brightness);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Bars& bar : bars) {
        painter.setBrush((segments & bar.bit) != 0 ? lit : kUnlit);
        painter.drawPolygon(bar.shape);
    }
    painter.setBrush((segments & sim::SegDp) != 0 ? lit : kUnlit);
    painter.drawEllipse(
        QRectF(cell.right() - dotSize - thickness * 0.2, bottom - dotSize / 2, dotSize, dotSize));
    painter.restore();
}

}  // namespace kld
