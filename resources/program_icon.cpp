#include "resources/program_icon.h"

#include <QString>

// Q_INIT_RESOURCE declares its function where it stands, which has to be the global
// namespace; a static library's resources are not registered by linking alone.
static void RegisterProgramIconResources() { Q_INIT_RESOURCE(program_icon); }

namespace kld {

QIcon ProgramIcon() {
    static const bool registered = [] {
        RegisterProgramIconResources();
        return true;
    }();
    (void)registered;
    return QIcon(QStringLiteral(":/resources/kld-testbench.svg"));
}

}  // namespace kld
