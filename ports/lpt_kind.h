#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/port_io.h"
#include "ports/port_kinds.h"

namespace kld {

// One parallel port the system lists, driven whatever base address the link writes to.
struct LptDevice {
    std::string device;  // "/dev/parport1"; empty when chosen by base address
    std::uint16_t base = 0;
    // unlisted=yes: root insists on a base address the system does not list as a parallel
    // port, which the port library then reaches through /dev/port.
    bool unlisted = false;
};

// "lpt": the selected LPT1/LPT2 port alone; "lpt:/dev/parport1", "lpt:0xE010" and their
// key forms: one port the system lists, for the whole run.
const PortKind& LptKind();

// The --port text that names `device`: "lpt:/dev/parport1", "lpt:0xE010",
// "lpt:base=0x3BC,unlisted=yes".
std::string LptDeviceText(const LptDevice& device);

// Opens the port; throws PortError naming it, the reason and the fix. Each build has its own.
std::unique_ptr<PortIo> OpenLptDevice(const LptDevice& device);
// The parallel ports the system lists; `note` says why they could not be listed.
std::vector<OfferedPort> ListLptDevices(std::string& note);

}  // namespace kld
