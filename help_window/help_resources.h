#pragma once

namespace kld {

// Registers the diagram and the logo. A static library's resources are not registered by
// linking alone; every window that shows one calls this first, as often as it likes.
void LoadHelpWindowResources();

}  // namespace kld
