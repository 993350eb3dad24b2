#pragma once

#include <QLabel>

namespace kld {

// A label for the texts the program composes, which break lines with a line feed followed
// by a carriage return (and paragraphs with one more carriage return). text() keeps those
// characters exactly; on screen each line feed + carriage return is one line break and a
// further carriage return a paragraph gap, with no glyph for the control characters.
class LineBreakLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as it is drawn.
    static QString DisplayText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kld
