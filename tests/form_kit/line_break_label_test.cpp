/*
 * Checks that LineBreakLabel::DisplayText reduces line feeds followed by carriage returns to plain
 * line feeds, while text() still returns the original string.
 */
#include "form_kit/line_break_label.h"

#include <gtest/gtest.h>

namespace kld {
namespace {

struct BreakCase {
    QString text;
    QString shown;
};

// The pair \n\r is one break and a further \r another, so \n\r\r shows as \n\n; dropping each \r
// would fail that case.
TEST(LineBreakLabelTest, ShowsComposedBreaksAsLinesWithoutControlGlyphs) {
    const BreakCase cases[] = {
        {QStringLiteral("Just accessed\n\rNext access"),
         QStringLiteral("Just accessed\nNext access")},
        // A paragraph break: one line break and an empty line.
        {QStringLiteral("One.\n\r\rTwo."), QStringLiteral("One.\n\nTwo.")},
        {QStringLiteral("No break"), QStringLiteral("No break")},
    };
    for (const BreakCase& c : cases) {
        EXPECT_EQ(LineBreakLabel::DisplayText(c.text), c.shown) << c.text.toStdString();
        LineBreakLabel label(c.text);
        EXPECT_EQ(label.text(), c.text) << "the label keeps the characters it was given";
    }
}

}  // namespace
}  // namespace kld
