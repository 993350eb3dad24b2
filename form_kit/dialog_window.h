#pragma once

#include <QRect>
#include <QWidget>

#include "form_kit/twips.h"

namespace kld {

// A fixed-size window whose title bar has a close box and no buttons to minimise or
// maximise it, with a client area given in twips.
inline void FixDialogWindow(QWidget& window, int clientWidth, int clientHeight) {
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(TwipsToPixels(clientWidth), TwipsToPixels(clientHeight));
}

// Places a window centred on its screen when it is first shown, as the windows other than
// the main one open. On a screen too small for it, it shrinks to the screen and its
// content scrolls; it stays clear of `keepInReach` (a control of another window, such as
// the main window's Exit) where the screen leaves room. Called again before the window is
// shown, the last control named counts.
void CentreOnScreen(QWidget& window, const QWidget* keepInReach = nullptr);

}  // namespace kld
