#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kld {

// Gives a fixed-size window whose controls are laid out on it the client size `client`.
// Smaller than `natural`, the controls move into a content area of the natural size that
// scrolls inside the window, where the layout keeps them, so that every control can still
// be reached; the focus order stays as it was.
void SetClientSize(QWidget& window, const QSize& natural, const QSize& client);

// The frame the window manager has added round `window`: none before it has framed it.
QMargins OwnFrameMargins(const QWidget& window);

// The frame the window manager adds round `window`; until it has framed it, the frame of
// another framed window of the program, which it will most likely get too; none when no
// window has a frame (no window manager).
QMargins FrameMarginsOf(const QWidget& window);

// The height of a title bar: the frame's top, or the style's guess before the frame.
int TitleBarHeight(const QWidget& window, const QMargins& frame);

// Each screen's available area, the primary screen's first.
QList<QRect> AvailableAreas();

// The client size the window's layout gives it, whatever size it has now.
QSize NaturalClientSize(const QWidget& window);

// How much room a scroll bar takes in the window's style.
int ScrollBarExtent(const QWidget& window);

}  // namespace kld
