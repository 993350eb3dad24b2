#pragma once

#include <QRect>
#include <QScreen>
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

// Places a window centred on its screen, as the windows other than the main one open.
inline void CentreOnScreen(QWidget& window) {
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
}

}  // namespace kld
