#include "form_kit/form_controls.h"

#include <QMessageBox>

#include "form_kit/twips.h"
#include "ports/port_io.h"

namespace kld {

namespace {

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(TwipsRect(left, top, width, height));
    return control;
}

}  // namespace

QLabel* AddLabel(QWidget& window, const char* name, const QString& caption, int left, int top,
                 int width, int height, const QFont& font, Qt::Alignment alignment) {
    auto* label = Place(new QLabel(caption, &window), name, left, top, width, height);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

QLabel* AddValueLabel(QWidget& window, const char* name, const QString& caption, int left, int top,
                      int width, int height, const QFont& font, const QString& toolTip) {
    auto* label = AddLabel(window, name, caption, left, top, width, height, font);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setBackgroundRole(QPalette::Base);
    label->setAutoFillBackground(true);
    label->setToolTip(toolTip);
    return label;
}

TextBox* AddTextBox(QWidget& window, const char* name, const QString& text, int left, int top,
                    int width, int height, const QFont& font, int characterLimit,
                    const QString& toolTip) {
    auto* box = Place(new TextBox(&window), name, left, top, width, height);
    box->setFont(font);
    box->setAlignment(Qt::AlignCenter);
    box->SetCharacterLimit(characterLimit);
    box->setText(text);
    box->setToolTip(toolTip);
    return box;
}

FocusButton* AddButton(QWidget& window, const char* name, const QString& caption, int left, int top,
                       int width, int height, const QString& toolTip) {
    auto* button = Place(new FocusButton(caption, &window), name, left, top, width, height);
    button->setToolTip(toolTip);
    return button;
}

void ShowPortError(QWidget& window, const PortError& error) {
    QMessageBox::warning(&window, window.windowTitle(), QString::fromStdString(error.what()));
}

}  // namespace kld
