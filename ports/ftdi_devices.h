#pragma once

#include <string>

#include "ports/ftdi_library.h"

namespace kld {

// Bit-bang channels of a chip, by its product id: the FT2232 has two, the FT4232H four.
unsigned Channels(const FtdiDevice& device);

// A chip as messages and the port listing name it: "FT232R USB UART (0403:6001, serial
// A50285BI, USB bus 1 device 5)".
std::string DeviceText(const FtdiDevice& device);

}  // namespace kld
