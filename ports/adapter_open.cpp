#include <stdexcept>

#include "ports/ftdi_port.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_port.h"
#include "ports/port_spec.h"

namespace kld {

std::unique_ptr<PortIo> OpenAdapter(const PortSpec& portSpec) {
    switch (portSpec.kind) {
        case PortSpec::Kind::LptFixed:
            return std::make_unique<Ieee1284Port>(portSpec.lpt);
        case PortSpec::Kind::Ftdi:
            return std::make_unique<FtdiPort>(portSpec.ftdi);
        case PortSpec::Kind::Gpio:
            return std::make_unique<GpioPort>(portSpec.gpio);
        case PortSpec::Kind::Auto:
        case PortSpec::Kind::Sim:
        case PortSpec::Kind::Lpt:
            break;
    }
    throw std::logic_error("OpenAdapter: the port " + SpecText(portSpec) +
                           " is served by the program's port choice");
}

}  // namespace kld
