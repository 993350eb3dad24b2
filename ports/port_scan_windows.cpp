#include "ports/port_scan.h"

namespace kld {

// The port-I/O library reaches LPT1 and LPT2 by address and lists nothing; the adapters
// are Linux only.
PortScan ScanPorts() {
    PortScan scan;
    scan.notes.push_back(
        "on Windows the port-I/O library lists no ports: the parallel port is LPT1 or LPT2 "
        "(--port lpt with --lpt 1 or --lpt 2), and the FTDI and GPIO adapters are Linux "
        "only");
    return scan;
}

}  // namespace kld
