#pragma once

#include <string>
#include <vector>

namespace kld {

// One port or adapter this machine offers to drive the chain.
struct OfferedPort {
    std::string portText;     // the --port text that selects it, exactly
    std::string description;  // what it is, for a person choosing
};

// What each kind of port offers, looked at without opening anything for writing.
struct PortScan {
    std::vector<OfferedPort> parallel;
    std::vector<OfferedPort> ftdi;
    std::vector<OfferedPort> gpio;
    std::vector<std::string> notes;  // a kind that could not be looked at, and why
};

// The installed libraries' view of this machine.
PortScan ScanPorts();

}  // namespace kld
