#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ports/port_io.h"
#include "ports/port_kinds.h"

namespace kld {

// Which GPIO chip and lines drive the chain.
struct GpioSelection {
    // Empty: the chip that carries the Raspberry Pi header, found by its label. Otherwise a
    // chip the system lists, by name (gpiochip0), number, label or device file.
    std::string chip;
    // Line offsets on the chip: CLK, LOAD/CS, DIN, then DOUT (an input). The default is
    // the header's SPI0 pins BCM 11, 8, 10 and 9.
    std::array<unsigned, 4> lines{11, 8, 10, 9};
};

// "gpio", "gpio:CHIP:CLK,LOAD,DIN,DOUT" and the key form: four lines of a Linux GPIO chip,
// for the whole run.
const PortKind& GpioKind();

// The chip and lines a gpio text names; refuses a bad one through PortText::Malformed.
GpioSelection ParseGpioSelection(const PortText& text);
// The --port text that names `selection`: "gpio", "gpio:gpiochip0:11,8,10,9".
std::string GpioSelectionText(const GpioSelection& selection);
// The four line offsets as a text names them: "11,8,10,9".
std::string GpioLinesText(const GpioSelection& selection);

// Requests the lines; throws PortError naming them, the reason and the fix. Each build has
// its own.
std::unique_ptr<PortIo> OpenGpio(const GpioSelection& selection);
// Each GPIO chip with lines enough; `note` says a chip that could not be looked at.
std::vector<OfferedPort> ListGpio(std::string& note);

}  // namespace kld
