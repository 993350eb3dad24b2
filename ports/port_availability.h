#pragma once

#include <string>

namespace kld {

// What the system offers at a parallel-port base address.
struct PortAvailability {
    enum class Availability { Absent, Usable, Unusable };
    Availability availability;
    std::string reason;  // for Absent and Unusable: the port, the reason and the fix
};

}  // namespace kld
