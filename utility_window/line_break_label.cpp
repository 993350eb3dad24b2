/*
 * Paints the label's text through the style with carriage returns turned into line feeds, leaving
 * text() itself unchanged.
 */
#include "line_break_label.h"

#include <QPainter>
#include <QStyle>

namespace kld {

QString LineBreakLabel::DisplayText(const QString& text) {
    QString display = text;
    // The pair goes first; otherwise "\n\r" would become two line feeds and show an empty line.
    display.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return display;
}

void LineBreakLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), DisplayText(text()),
                          foregroundRole());
}

}  // namespace kld
