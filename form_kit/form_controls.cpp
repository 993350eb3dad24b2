/*
 * Builds a window's labels, text boxes and buttons in one pattern: each control is created as a
 * child of the window, which therefore owns and deletes it, then goes through Place for its object
 * name and twips geometry before its own settings follow.
 */
#include "form_kit/form_controls.h"

namespace kld {

QLabel* AddLabel(QWidget& window, const char* name, const QString& caption, const TwipsBox& at,
                 const QFont& font, Qt::Alignment alignment) {
    auto* label = Place(new QLabel(caption, &window), name, at);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QLabel* AddValueLabel(QWidget& window, const char* name, const QString& caption, const TwipsBox& at,
                      const QFont& font, const QString& toolTip) {
    auto* label = AddLabel(window, name, caption, at, font);
    // Replaces the left and top alignment that AddLabel set, so the text is centred both ways.
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setBackgroundRole(QPalette::Base);
    // Without this the Base role set above would not show, as a label leaves its background
    // unpainted.
    label->setAutoFillBackground(true);
    label->setToolTip(toolTip);
    return label;
}

TextBox* AddTextBox(QWidget& window, const char* name, const QString& text, const TwipsBox& at,
                    const QFont& font, int characterLimit, const QString& toolTip) {
    auto* box = Place(new TextBox(&window), name, at);
    box->setFont(font);
    box->setAlignment(Qt::AlignCenter);
    box->SetCharacterLimit(characterLimit);
    box->setText(text);
    box->setToolTip(toolTip);
    return box;
}

FocusButton* AddButton(QWidget& window, const char* name, const QString& caption,
                       const TwipsBox& at, const QString& toolTip) {
    auto* button = Place(new FocusButton(caption, &window), name, at);
    button->setToolTip(toolTip);
    return button;
}

}  // namespace kld
