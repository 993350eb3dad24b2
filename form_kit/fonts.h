#pragma once

#include <QFont>
#include <QString>

namespace kld {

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

// The forms' default font, for the controls that name none.
inline QFont FormDefaultFont() { return MsSansSerifFont(8.25); }

}  // namespace kld
