#pragma once

#include <QIcon>

namespace kld {

// The program's own icon, the one its menu entry shows, for every window's title bar.
QIcon ProgramIcon();

}  // namespace kld
