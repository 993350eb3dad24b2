#pragma once

#include <cstdint>
#include <string>

#include "chain_sim/driver_chain.h"

namespace kld {

// The texts the simulated chain's display shows, kept free of the GUI so they read the
// same in a test as on the screen.

// The port the chain is wired to: "LPT1 378h" for 888, "LPT2 278h" for 632, and the
// address in hex for any other ("port 3BCh").
std::string PortName(std::int16_t portAddress);

// "Simulated driver chain — LPT1 378h".
std::string SimWindowTitle(std::int16_t portAddress);

// The control registers of one driver, hex for values and words for the two switches:
// "Decode 0F  Intensity 08  Scan 07  Normal  Test off".
std::string RegisterLine(const sim::DriverRegisters& registers);

// The 16-bit frame the driver latched last, address byte first ("last frame 0A08"), or
// "none yet" before its first latch.
std::string LastFrameText(const sim::Driver& driver);

}  // namespace kld
