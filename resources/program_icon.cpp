#include "resources/program_icon.h"

#include <QString>

namespace kld {

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/resources/kld-testbench.svg")); }

}  // namespace kld
