#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include "form_kit/focus_button.h"
#include "form_kit/text_box.h"
#include "form_kit/twips.h"

namespace kld {

// Controls placed as a window's layout lists them: name, caption, position in twips.
// Each control gets its layout name as object name, so a test or a style sheet finds it.

// Any control: its name and place.
template <typename Control>
Control* Place(Control* control, const char* name, const TwipsBox& at) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(TwipsRect(at));
    return control;
}

QLabel* AddLabel(QWidget& window, const char* name, const QString& caption, const TwipsBox& at,
                 const QFont& font, Qt::Alignment alignment = Qt::AlignLeft);

// A label drawn like a read-only field: single border, the window-background colour,
// text centred.
QLabel* AddValueLabel(QWidget& window, const char* name, const QString& caption, const TwipsBox& at,
                      const QFont& font, const QString& toolTip);

// A text box with the text centred and a length limit in characters.
TextBox* AddTextBox(QWidget& window, const char* name, const QString& text, const TwipsBox& at,
                    const QFont& font, int characterLimit, const QString& toolTip);

FocusButton* AddButton(QWidget& window, const char* name, const QString& caption,
                       const TwipsBox& at, const QString& toolTip = {});

// The text of a number after a fixed caption: one blank in the place of a plus sign.
inline QString SignedNumber(int number) {
    return number < 0 ? QString::number(number) : QLatin1Char(' ') + QString::number(number);
}

// The caption that names the driver the next access goes to, in the main window and in
// the register utility before its first access.
inline QString CurrentDriverCaption(int driver) {
    return QStringLiteral("Current Driver is ") + SignedNumber(driver);
}

}  // namespace kld
