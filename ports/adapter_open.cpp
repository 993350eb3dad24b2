/*
 * Builds the port object for an option that names one adapter, handing it that kind's part of the
 * option; the caller owns the result.
 */
#include <stdexcept>

#include "ports/ftdi_port.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_port.h"
#include "ports/port_option.h"

namespace kld {

std::unique_ptr<PortIo> OpenAdapter(const PortOption& option) {
    switch (option.kind) {
        case PortOption::Kind::LptFixed:
            return std::make_unique<Ieee1284Port>(option.lpt);
        case PortOption::Kind::Ftdi:
            return std::make_unique<FtdiPort>(option.ftdi);
        case PortOption::Kind::Gpio:
            return std::make_unique<GpioPort>(option.gpio);
        // These kinds leave the switch for the throw: asking for them here is a mistake in the
        // program, hence logic_error and not PortError.
        case PortOption::Kind::Auto:
        case PortOption::Kind::Sim:
        case PortOption::Kind::Lpt:
            break;
    }
    throw std::logic_error("OpenAdapter: the port " + PortOptionText(option) +
                           " is served by the program's port choice");
}

}  // namespace kld
