/*
 * Draws the label's text itself, one paragraph at a time, moving down by each one's measured
 * height plus half a line.
 */
#include "form_kit/line_break_label.h"

#include <QPainter>
#include <QStyle>

namespace kld {

QString LineBreakLabel::DisplayText(const QString& text) {
    QString display = text;
    // Pairs go first: \n\r\r becomes \n\n, a paragraph gap, while the other order would turn a
    // single \n\r into one.
    display.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return display;
}

void LineBreakLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    // An empty line between paragraphs is drawn half a line high, as a paragraph gap.
    const int paragraphGap = fontMetrics().lineSpacing() / 2;
    int top = area.top();
    for (const QString& paragraph : DisplayText(text()).split(QStringLiteral("\n\n"))) {
        // QRect's bottom() is top + height - 1, hence the + 1.
        const QRect rest(area.left(), top, area.width(), area.bottom() + 1 - top);
        style()->drawItemText(&painter, rest, flags, palette(), isEnabled(), paragraph,
                              foregroundRole());
        // Measured with the same rectangle and flags as the drawing, so wrapped lines count.
        top += fontMetrics().boundingRect(rest, flags, paragraph).height() + paragraphGap;
    }
}

}  // namespace kld
