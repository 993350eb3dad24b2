#include <stdexcept>

#include "ports/ftdi_port.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_port.h"
#include "ports/port_spec.h"

namespace kld {

std::unique_ptr<PortIo> OpenAdapter(const PortSpec& spec) {
    switch (spec.kind) {
        case PortSpec::Kind::LptFixed:
            return std::make_unique<Ieee1284Port>(spec.lpt);
        case PortSpec::Kind::Ftdi:
            return std::make_unique<FtdiPort>(spec.ftdi);
        case PortSpec::Kind::Gpio:
            return std::make_unique<GpioPort>(spec.gpio);
        case PortSpec::Kind::Auto:
        case PortSpec::Kind::Sim:
        case PortSpec::Kind::Lpt:
            break;
    }
    throw std::logic_error("OpenAdapter: the port " + SpecText(spec) +
                           " is served by the program's port choice");
}

}  // namespace kld
