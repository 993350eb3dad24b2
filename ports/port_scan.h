#pragma once

#include <string>
#include <vector>

namespace kld {

// One port or adapter this machine offers to drive the chain.
struct OfferedPort {
    std::string portText;     // the --port text that selects it, exactly
    std::string description;  // what it is, for a person choosing
};

// What one kind of port offers.
struct KindOffer {
    std::string heading;  // "FTDI USB chips"
    std::string none;     // said when it offers nothing: "none connected"
    std::vector<OfferedPort> ports;
};

// What each kind of port offers, looked at without opening anything for writing.
struct PortScan {
    std::vector<KindOffer> kinds;
    std::vector<std::string> notes;  // a kind that could not be looked at, and why
};

// The installed libraries' view of this machine, kind by kind.
PortScan ScanPorts();

// The kinds that are always there, said after what ScanPorts found: the kind as its
// description ("The simulated chain") and its --port text ("sim").
std::vector<OfferedPort> StandingPorts();

}  // namespace kld
