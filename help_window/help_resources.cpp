#include "help_window/help_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function where it stands, which has to be the global
// namespace.
static void RegisterHelpWindowResources() { Q_INIT_RESOURCE(help_window); }

namespace kld {

void LoadHelpWindowResources() {
    static const bool registered = [] {
        RegisterHelpWindowResources();
        return true;
    }();
    (void)registered;
}

}  // namespace kld
